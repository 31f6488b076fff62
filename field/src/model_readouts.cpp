#include "field/model_readouts.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "field/wave_geometry.h"

namespace field {

namespace {

// Three significant digits, as the notes print their numbers.
std::string Short(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3g", value);
  return text;
}

// x or y of a screen point from the optical axis, with a true minus sign.
std::string Place(int point) {
  const double place = FromAxis(point);
  return place < 0 ? "−" + Short(-place) : Short(place);
}

// The points of one line (a row if `row`, else a column) where `marked`
// holds at its ends: "x ≤ A" for a run from point 1, "x ≥ B" for a run to
// point 100.
std::vector<std::string> EndsMarked(const std::vector<bool>& marked, bool row, int index) {
  const auto at = [&](int k) { return marked[row ? PointIndex(k, index) : PointIndex(index, k)]; };
  const char* name = row ? "x" : "y";
  std::vector<std::string> ends;
  if (at(1)) {
    int last = 1;
    while (last < state::kScreenSize && at(last + 1)) ++last;
    if (last == state::kScreenSize) return {"all of it"};
    ends.push_back(std::string(name) + " ≤ " + Place(last));
  }
  if (at(state::kScreenSize)) {
    int first = state::kScreenSize;
    while (first > 1 && at(first - 1)) --first;
    ends.push_back(std::string(name) + " ≥ " + Place(first));
  }
  return ends;
}

std::string Joined(const std::vector<std::string>& parts, const char* with) {
  std::string text;
  for (std::size_t k = 0; k < parts.size(); ++k) text += (k > 0 ? with : "") + parts[k];
  return text;
}

// The screen point nearest to the one facing the open cells' centre.
int NearestPoint(double centre) {
  const int point = static_cast<int>(std::lround(kOpticalAxisPoint - centre));
  return std::clamp(point, 1, state::kScreenSize);
}

// Whether any point is undersampled, without the map: a wave's slope |dx| / r
// is largest where |dx| is and |dy| is 0. Every cell meets dy = 0 on some
// row (j = 40 - b) and its largest |dx| is a + 60 (at i = 100), so the
// open cell of the largest column (row, for y) decides.
bool AnyUndersampled(const state::ApertureGrid& barrier, double wavelength, double distance) {
  const double slope = std::abs(wavelength) / 4;
  if (!(slope < 1)) return false;
  int last_a = 0;
  int last_b = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) != 1) continue;
      last_a = std::max(last_a, a);
      last_b = std::max(last_b, b);
    }
  }
  if (last_a == 0) return false;
  const double farthest = std::max(std::abs(Offset(state::kScreenSize, last_a)),
                                   std::abs(Offset(state::kScreenSize, last_b)));
  return (1 - slope * slope) * farthest * farthest > slope * slope * distance * distance;
}

bool LatticeWarned(const state::ApertureGrid& barrier, double wavelength, FieldModel model) {
  const auto open = std::count(barrier.begin(), barrier.end(), 1);
  return model != FieldModel::kFraunhoferSquares && open >= 2 && std::abs(wavelength) < 2 &&
         wavelength != 0;
}

std::string UndersamplingWarning(const state::ApertureGrid& barrier, double wavelength,
                                 double distance) {
  if (!AnyUndersampled(barrier, wavelength, distance)) return "";
  const std::vector<bool> marked = UndersampledPoints(barrier, wavelength, distance);
  const auto count = std::count(marked.begin(), marked.end(), true);
  if (count == 0) return "";
  const OpenCentre centre = OpenCellsCentre(barrier);
  const std::vector<std::string> along_row = EndsMarked(marked, true, NearestPoint(centre.v));
  const std::vector<std::string> along_column = EndsMarked(marked, false, NearestPoint(centre.u));
  const double share = 100.0 * static_cast<double>(count) / static_cast<double>(kScreenPoints);
  std::string where = "on " + Short(share) + " % of the screen";
  std::vector<std::string> lines;
  if (!along_row.empty()) lines.push_back("on the row through it " + Joined(along_row, " and "));
  if (!along_column.empty()) {
    lines.push_back("on the column through it " + Joined(along_column, " and "));
  }
  if (!lines.empty()) where += " (facing the open cells' centre: " + Joined(lines, "; ") + ")";
  return "Warning: the instant model's wavefronts lie closer than two screen points "
         "(λ < 4 sin θ) " +
         where + ": its bands there are the screen's sampling (a moiré), not the waves.";
}

// The runs of open cells of one line of the barrier: column a (`along_b`
// false swaps the axes: row b). Their first and last cell, or nothing when
// the open cells of the line are not one run.
struct Run {
  int first = 0;
  int last = -1;
  bool operator==(const Run&) const = default;
};

std::optional<Run> OneRun(const state::ApertureGrid& barrier, int line, bool vertical) {
  Run run;
  bool ended = false;
  for (int k = 1; k <= state::kApertureSize; ++k) {
    const bool open = (vertical ? barrier(line, k) : barrier(k, line)) == 1;
    if (open && ended) return std::nullopt;
    if (open && run.last < run.first) run.first = k;
    if (open) run.last = k;
    if (!open && run.last >= run.first) ended = true;
  }
  return run;
}

std::optional<Slits> SlitsAlong(const state::ApertureGrid& barrier, bool vertical) {
  // Each slit: its first and last line (columns for vertical slits), and
  // the run of cells every one of its lines has.
  struct Slit {
    int first_line;
    int last_line;
    Run cells;
  };
  std::vector<Slit> slits;
  for (int line = 1; line <= state::kApertureSize; ++line) {
    const std::optional<Run> run = OneRun(barrier, line, vertical);
    if (!run) return std::nullopt;
    if (run->last < run->first) continue;
    if (!slits.empty() && slits.back().last_line == line - 1) {
      if (!(slits.back().cells == *run)) return std::nullopt;
      slits.back().last_line = line;
    } else {
      slits.push_back({line, line, *run});
    }
  }
  if (slits.empty()) return std::nullopt;
  Slits found;
  found.vertical = vertical;
  found.count = static_cast<int>(slits.size());
  found.width = slits[0].last_line - slits[0].first_line + 1;
  found.length = slits[0].cells.last - slits[0].cells.first + 1;
  if (found.length <= found.width) return std::nullopt;
  for (const Slit& slit : slits) {
    if (slit.last_line - slit.first_line + 1 != found.width ||
        slit.cells.last - slit.cells.first + 1 != found.length) {
      return std::nullopt;
    }
  }
  if (slits.size() > 1) {
    // The same width, so the spacing of their first lines is that of their centres.
    const int spacing = slits[1].first_line - slits[0].first_line;
    for (std::size_t k = 1; k < slits.size(); ++k) {
      if (slits[k].first_line - slits[k - 1].first_line != spacing) return std::nullopt;
    }
    found.spacing = spacing;
  }
  return found;
}

}  // namespace

std::vector<bool> UndersampledPoints(const state::ApertureGrid& barrier, double wavelength,
                                     double distance) {
  std::vector<bool> marked(kScreenPoints, false);
  const double slope = std::abs(wavelength) / 4;
  // A slope of 1 or more is never reached; NaN neither.
  if (!(slope < 1)) return marked;
  const double slope2 = slope * slope;
  const double distance2 = distance * distance;
  // |dx| / r > slope  <=>  (1 - slope^2) dx^2 - slope^2 dy^2 > slope^2 D^2:
  // for a point, the cells of one column that come nearest are those of the
  // least |dy|. nearest_dy[a][j]: the least |dy| of column a's open cells
  // from row j (-1 for a column without one); nearest_dx likewise by row.
  constexpr int kCells = state::kApertureSize;
  constexpr int kPoints = state::kScreenSize;
  std::vector<int> nearest_dy(static_cast<std::size_t>(kCells * kPoints), -1);
  std::vector<int> nearest_dx(static_cast<std::size_t>(kCells * kPoints), -1);
  const auto at = [](int cell, int point) {
    return static_cast<std::size_t>((cell - 1) * kPoints + (point - 1));
  };
  for (int line = 1; line <= kCells; ++line) {
    for (int point = 1; point <= kPoints; ++point) {
      for (int k = 1; k <= kCells; ++k) {
        const auto keep_least = [&](std::vector<int>& nearest, bool open) {
          if (!open) return;
          const int offset = std::abs(Offset(point, k));
          int& least = nearest[at(line, point)];
          if (least < 0 || offset < least) least = offset;
        };
        keep_least(nearest_dy, barrier(line, k) == 1);  // column `line`, row k
        keep_least(nearest_dx, barrier(k, line) == 1);  // row `line`, column k
      }
    }
  }
  const double keep = 1 - slope2;
  const double beyond = slope2 * distance2;
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      bool found = false;
      for (int line = 1; line <= kCells && !found; ++line) {
        if (const int dy = nearest_dy[at(line, j)]; dy >= 0) {
          const double dx = Offset(i, line);
          found = keep * dx * dx - slope2 * dy * dy > beyond;
        }
        if (const int dx = nearest_dx[at(line, i)]; dx >= 0 && !found) {
          const double dy = Offset(j, line);
          found = keep * dy * dy - slope2 * dx * dx > beyond;
        }
      }
      marked[PointIndex(i, j)] = found;
    }
  }
  return marked;
}

std::string_view WarningGist(WarningKind kind) {
  if (kind == WarningKind::kUndersampled) {
    return "the instant model's wavefronts lie closer than two screen points somewhere (λ < 4 "
           "sin θ): its bands there are the screen's sampling (a moiré), not the waves";
  }
  return "λ is below 2 cells, where the lattice of point sources 1 cell apart no longer stands "
         "for a continuous opening (grating lobes)";
}

std::vector<ModelWarning> ModelWarnings(const state::ApertureGrid& barrier, double wavelength,
                                        double distance, FieldModel model) {
  std::vector<ModelWarning> warnings;
  if (model == FieldModel::kInstant) {
    std::string line = UndersamplingWarning(barrier, wavelength, distance);
    if (!line.empty()) warnings.push_back({WarningKind::kUndersampled, std::move(line)});
  }
  if (LatticeWarned(barrier, wavelength, model)) {
    warnings.push_back(
        {WarningKind::kPointLattice,
         "Warning: λ " + Short(wavelength) +
             " is below 2 cells, where the lattice of point sources 1 cell apart no longer stands "
             "for a continuous opening: its grating lobes (at sin θ = mλ from the opening's own "
             "directions) light what should be dark."});
  }
  return warnings;
}

std::vector<std::string> SheetWarnings(const std::vector<SheetPanel>& panels, FieldModel model) {
  std::vector<std::string> lines;
  for (const WarningKind kind : {WarningKind::kUndersampled, WarningKind::kPointLattice}) {
    std::vector<std::string> warned;
    for (const SheetPanel& panel : panels) {
      const bool found = kind == WarningKind::kUndersampled
                             ? model == FieldModel::kInstant &&
                                   AnyUndersampled(panel.barrier, panel.wavelength, panel.distance)
                             : LatticeWarned(panel.barrier, panel.wavelength, model);
      if (found) warned.push_back(panel.caption);
    }
    if (warned.empty()) continue;
    const std::string which =
        warned.size() == panels.size() ? std::string("every panel") : Joined(warned, ", ");
    lines.push_back("Warning (" + which + "): " + std::string(WarningGist(kind)) + ".");
  }
  return lines;
}

std::optional<Slits> SlitsOf(const state::ApertureGrid& barrier) {
  if (auto vertical = SlitsAlong(barrier, true)) return vertical;
  return SlitsAlong(barrier, false);
}

std::string SlitReadout(const Slits& slits, double wavelength, double distance) {
  const std::string size =
      slits.vertical ? Short(slits.width) + " cells wide and " + Short(slits.length) + " high"
                     : Short(slits.width) + " cells high and " + Short(slits.length) + " wide";
  const std::string kind = slits.vertical ? "vertical" : "horizontal";
  const std::string axis = slits.vertical ? "x" : "y";
  const double product = std::abs(wavelength * distance);
  if (slits.count == 1) {
    return "1 " + kind + " slit, " + size +
           ": its dark fringes where w sin θ = mλ, the first λD/w = " +
           Short(product / slits.width) + " cells from the centre along " + axis +
           " near the axis.";
  }
  return std::to_string(slits.count) + " " + kind + " slits, " + size +
         ", d = " + Short(slits.spacing) +
         " cells centre to centre: bright fringes where d sin θ = mλ, λD/d = " +
         Short(product / slits.spacing) + " cells apart along " + axis +
         " near the axis, under the single slit's envelope (dark where w sin θ = mλ).";
}

std::vector<double> OrderSines(double spacing, double wavelength) {
  std::vector<double> sines;
  if (!(spacing > 0) || wavelength == 0 || !std::isfinite(wavelength)) return sines;
  const double step = std::abs(wavelength) / spacing;
  const int most = static_cast<int>(std::floor(1 / step));
  for (int m = -most; m <= most; ++m) {
    if (std::abs(m * step) < 1) sines.push_back(m * step);
  }
  return sines;
}

std::vector<double> SlitMinimumSines(int width, double wavelength) {
  std::vector<double> sines = OrderSines(width, wavelength);
  std::erase(sines, 0.0);
  return sines;
}

double PlaceOfSine(double sine, double distance, double across) {
  return sine * std::sqrt(distance * distance + across * across) / std::sqrt(1 - sine * sine);
}

}  // namespace field
