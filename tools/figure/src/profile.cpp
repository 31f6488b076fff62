// The profile: the values along one row or column as a chart, the far
// fields of the same cells beside them, the orders of a barrier of slits,
// and the line marked on the maps.
#include <algorithm>
#include <cmath>
#include <optional>

#include "canvas.h"
#include "field/intensity_levels.h"
#include "field/model_readouts.h"
#include "layout_rules.h"
#include "parts.h"

namespace tools::figure {

namespace {

constexpr Colour kCurves[] = {{0.10, 0.32, 0.72}, {0.88, 0.42, 0.05}};
constexpr Colour kFarField{0.15, 0.55, 0.25};
constexpr Colour kSquaresFarField{0.55, 0.20, 0.60};
constexpr Colour kOrders{0.80, 0.15, 0.35};

constexpr double kAxisPlace = 29;  // x = 0 lies 29 squares from the left edge

bool Row(const Profile& profile) {
  return profile.line == Profile::Line::kRow;
}

// The point k (1 to 100) along the line.
std::pair<int, int> PointAlong(const Profile& profile, int k) {
  // The pair is (i, j): along a row i varies and j stays at the index, along a column the reverse.
  return Row(profile) ? std::pair{k, profile.index} : std::pair{profile.index, k};
}

// The run's values along the line (`far` nothing), or one of its far fields.
std::vector<double> Percents(const RunMap& run, const Profile& profile, Weights weights,
                             std::optional<Model> far) {
  std::vector<double> values;
  const double most = static_cast<double>(run.open_cells) * run.open_cells;
  for (int k = 1; k <= kScreenPoints; ++k) {
    const auto [i, j] = PointAlong(profile, k);
    double value = run.field[::field::PointIndex(i, j)];
    if (far == Model::kFraunhofer) {
      value =
          ::field::FraunhoferIntensity(run.aperture, run.wavelength, run.distance, i, j, weights);
    } else if (far == Model::kFraunhoferSquares) {
      value = ::field::FraunhoferSquaresIntensity(run.aperture, run.wavelength, run.distance, i, j,
                                                  weights);
    }
    values.push_back(most > 0 ? 100 * value / most : 0);
  }
  return values;
}

// The line as the far field sees it from the first run's open cells: the
// centre's place along it and the line's distance from the centre across.
struct Line {
  double shift = 0;   // X = place along the line + shift
  double across = 0;  // Y of every point of the line
  double distance = 0;
  double Sine(double place) const {
    const double x = place + shift;
    const double reach = std::sqrt(distance * distance + x * x + across * across);
    return reach > 0 ? x / reach : 0;
  }
};

Line LineOf(const RunMap& run, const Profile& profile) {
  const ::field::OpenCentre centre = ::field::OpenCellsCentre(run.aperture);
  const double across = ::field::FromAxis(profile.index);
  return Row(profile) ? Line{centre.u, across + centre.v, run.distance}
                      : Line{centre.v, across + centre.u, run.distance};
}

struct Chart {
  Box plot;
  double top = 100;   // % of n^2 at the plot's top
  bool sine = false;  // against sin theta, from `lowest` to `highest`, else cells
  Line line{};
  double lowest = -1;
  double highest = 1;
  // Along the plot: a place x (cells from the optical axis) or a sine.
  double AtPlace(double place) const {
    if (sine) return AtSine(line.Sine(place));
    return plot.x + (place + ::field::kOpticalAxisPoint - 0.5) * plot.width / kScreenPoints;
  }
  double AtSine(double s) const { return plot.x + (s - lowest) / (highest - lowest) * plot.width; }
  double X(int k) const { return AtPlace(::field::FromAxis(k)); }
  double Y(double percent) const { return plot.Bottom() - percent / top * plot.height; }
};

// The program's grey-level thresholds (% of n^2), thin and dashed, labelled
// at the right; whether any shows.
bool DrawThresholds(Canvas& canvas, const Chart& chart) {
  bool drawn = false;
  for (const int threshold : ::field::kGreyLevelThresholds) {
    // A threshold above the scale would land outside the plot; if that holds for all of them, the
    // result is false and the legend leaves their entry out.
    if (threshold > chart.top) continue;
    drawn = true;
    const double y = chart.Y(threshold);
    canvas.Ink(kGuide);
    canvas.DashedLine(chart.plot.x, y, chart.plot.Right(), y, 0.6, 4, 3);
    canvas.Text(chart.plot.Right() + 4, y, std::to_string(threshold) + " %", kSmallestText,
                Canvas::Align::kLeft, true);
  }
  return drawn;
}

void DrawChartAxes(Canvas& canvas, const Chart& chart, const Figure& figure) {
  const Box& plot = chart.plot;
  canvas.Ink(kInk);
  canvas.Frame(plot, 0.8);
  for (int k = 0; k <= 4; ++k) {
    const double percent = chart.top * k / 4;
    canvas.Line(plot.x, chart.Y(percent), plot.x - 4, chart.Y(percent), 0.8);
    canvas.Text(plot.x - 6, chart.Y(percent), ShortNumber(percent), kSmallestText,
                Canvas::Align::kRight, true);
  }
  const auto tick_at = [&](double x, const std::string& label) {
    canvas.Line(x, plot.Bottom(), x, plot.Bottom() + 4, 0.8);
    canvas.Text(x, plot.Bottom() + 4 + canvas.Scaled(kSmallestText) * 1.05, label, kSmallestText,
                Canvas::Align::kCentre);
  };
  const auto signed_text = [](double value) {
    return value < 0 ? "−" + ShortNumber(-value) : ShortNumber(value);
  };
  if (chart.sine) {
    // Round steps, at least about 60 points apart at font scale 1.
    const double span = chart.highest - chart.lowest;
    double step = 0.5;
    for (const double candidate : {0.05, 0.1, 0.2, 0.25, 0.5}) {
      if (plot.width / span * candidate >= canvas.Scaled(60)) {
        step = candidate;
        break;
      }
    }
    const auto first = static_cast<int>(std::ceil(chart.lowest / step - 1e-9));
    const auto last = static_cast<int>(std::floor(chart.highest / step + 1e-9));
    for (int k = first; k <= last; ++k) tick_at(chart.AtSine(k * step), signed_text(k * step));
  } else {
    for (const int tick : ScreenTicks(plot.width / kScreenPoints, canvas.Scaled(1))) {
      tick_at(plot.x + (tick + kAxisPlace) * plot.width / kScreenPoints, signed_text(tick));
    }
  }
  const Profile& profile = *figure.profile;
  const std::string line_name = Row(profile)
                                    ? "row j = " + std::to_string(profile.index) +
                                          " (y = " + ShortNumber(profile.index - 29.5) + ")"
                                    : "column i = " + std::to_string(profile.index) +
                                          " (x = " + ShortNumber(profile.index - 29.5) + ")";
  const std::string across =
      chart.sine ? std::string(Row(profile) ? "sin θ along x" : "sin θ along y") +
                       " from the open cells' centre, " +
                       (Row(profile) ? "row j = " : "column i = ") + std::to_string(profile.index)
      : Row(profile) ? "x (cells), along " + line_name
                     : "y (cells), along " + line_name;
  canvas.Text(plot.x + plot.width / 2, plot.Bottom() + canvas.Scaled(kBelowAxes) - 6,
              canvas.Fitted(across, kLabelSize, plot.width + 40), kLabelSize,
              Canvas::Align::kCentre);
  canvas.UpwardText(plot.x - canvas.Scaled(kAxisRoom) + canvas.Scaled(kLabelSize) * 0.7,
                    plot.y + plot.height / 2,
                    figure.kind == Kind::kCompare ? "% of its own n²" : "% of n²", kLabelSize);
}

void DrawCurve(Canvas& canvas, const Chart& chart, const std::vector<double>& percents,
               const Colour& colour, bool dashed, bool dotted = false) {
  cairo_save(canvas.get());
  cairo_rectangle(canvas.get(), chart.plot.x, chart.plot.y, chart.plot.width, chart.plot.height);
  cairo_clip(canvas.get());
  cairo_new_path(canvas.get());
  for (int k = 1; k <= kScreenPoints; ++k) {
    cairo_line_to(canvas.get(), chart.X(k), chart.Y(percents[static_cast<std::size_t>(k - 1)]));
  }
  canvas.Ink(colour);
  cairo_set_line_width(canvas.get(), canvas.Stroke(dashed || dotted ? 1.2 : 1.6));
  cairo_set_line_join(canvas.get(), CAIRO_LINE_JOIN_ROUND);
  const double dashes[] = {canvas.Stroke(3), canvas.Stroke(2)};
  const double dots[] = {canvas.Stroke(1), canvas.Stroke(2)};
  if (dashed) cairo_set_dash(canvas.get(), dashes, 2, 0);
  if (dotted) cairo_set_dash(canvas.get(), dots, 2, 0);
  cairo_stroke(canvas.get());
  cairo_restore(canvas.get());
}

// One entry of the legend above the chart: its line, then its words.
struct LegendEntry {
  Colour colour;
  bool dashed;
  std::string label;
};

// The orders d sin theta = m lambda of slits along the line (solid, labelled
// with m) and the single slit's minima w sin theta = m lambda (dotted):
// where the slits' fringes run along the line; their legend entries.
std::vector<LegendEntry> DrawSlitOrders(Canvas& canvas, const Chart& chart, const RunMap& run,
                                        const Profile& profile) {
  if (SlitMarks(run, profile) == 0) return {};
  const auto slits = ::field::SlitsOf(run.aperture);
  cairo_save(canvas.get());
  cairo_rectangle(canvas.get(), chart.plot.x, chart.plot.y, chart.plot.width, chart.plot.height);
  cairo_clip(canvas.get());
  const auto x_of = [&](double sine) {
    if (chart.sine) return chart.AtSine(sine);
    const double place = ::field::PlaceOfSine(sine, chart.line.distance, chart.line.across);
    return chart.AtPlace(place - chart.line.shift);
  };
  std::vector<LegendEntry> legend;
  canvas.Ink(kOrders, 0.8);
  for (const double sine : ::field::SlitMinimumSines(slits->width, run.wavelength)) {
    const double x = x_of(sine);
    canvas.DashedLine(x, chart.plot.y, x, chart.plot.Bottom(), 0.9, 1, 2.5);
  }
  if (!::field::SlitMinimumSines(slits->width, run.wavelength).empty()) {
    legend.push_back({kOrders, true, "w sin θ = mλ (dark)"});
  }
  if (slits->count > 1) {
    const std::vector<double> orders = ::field::OrderSines(slits->spacing, run.wavelength);
    const int lowest = -static_cast<int>(orders.size() / 2);
    double labelled_to = chart.plot.x - 1;
    for (std::size_t k = 0; k < orders.size(); ++k) {
      const double x = x_of(orders[k]);
      canvas.Ink(kOrders, 0.55);
      canvas.Line(x, chart.plot.y, x, chart.plot.Bottom(), 0.8);
      canvas.Ink(kOrders);
      const int m = lowest + static_cast<int>(k);
      const std::string label = m < 0 ? "−" + std::to_string(-m) : std::to_string(m);
      // Labelled only where the whole label lies on the chart, clear of the last.
      const double end = x + 2 + canvas.Width(label, kSmallestText);
      if (x >= chart.plot.x && end <= chart.plot.Right() && x > labelled_to) {
        canvas.Text(x + 2, chart.plot.y + canvas.Scaled(kSmallestText), label, kSmallestText,
                    Canvas::Align::kLeft);
        labelled_to = end + 2;
      }
    }
    legend.insert(legend.begin(), {kOrders, false, "d sin θ = mλ"});
  }
  cairo_restore(canvas.get());
  return legend;
}

// In `rows` rows of up to `most` entries a row (at least that many where
// the rows are fewer), the first row at the top.
void DrawLegend(Canvas& canvas, const Chart& chart, const std::vector<LegendEntry>& entries,
                int rows, int most) {
  const double right = chart.plot.Right() + canvas.Scaled(kBarLabels);
  const auto per_row = static_cast<std::size_t>(std::max<std::size_t>(
      static_cast<std::size_t>(most), (entries.size() + static_cast<std::size_t>(rows) - 1) /
                                          static_cast<std::size_t>(std::max(rows, 1))));
  double x = chart.plot.x;
  double y = 0;
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const std::size_t row = k / per_row;
    const std::size_t row_end = std::min(entries.size(), (row + 1) * per_row);
    if (k % per_row == 0) {
      x = chart.plot.x;
      y = chart.plot.y -
          canvas.Scaled(kProfileLegend) * (static_cast<double>(rows) - static_cast<double>(row)) +
          canvas.Scaled(kProfileLegend) / 2 + 2;
    }
    const LegendEntry& entry = entries[k];
    // What is left, shared by the entries still to come on this row.
    const double room = (right - x) / static_cast<double>(row_end - k);
    canvas.Ink(entry.colour);
    if (entry.dashed) {
      canvas.DashedLine(x, y, x + 18, y, 1.4, 3, 2);
    } else {
      canvas.Line(x, y, x + 18, y, 2);
    }
    canvas.Ink(kInk);
    const std::string label = canvas.Fitted(entry.label, kSmallestText, room - 30);
    canvas.Text(x + 23, y, label, kSmallestText, Canvas::Align::kLeft, true);
    x += 23 + canvas.Width(label, kSmallestText) + 14;
  }
}

}  // namespace

int SlitMarks(const RunMap& run, const Profile& profile) {
  const auto slits = ::field::SlitsOf(run.aperture);
  if (!slits || slits->vertical != Row(profile)) return 0;
  const bool minima = !::field::SlitMinimumSines(slits->width, run.wavelength).empty();
  return (slits->count > 1 ? 1 : 0) + (minima ? 1 : 0);
}

void DrawProfile(Canvas& canvas, const Box& plot, const Figure& figure, int layout_rows,
                 int per_row) {
  const Profile& profile = *figure.profile;
  std::vector<std::vector<double>> curves;
  std::vector<std::vector<double>> far_fields;  // per run: the points', then the squares'
  double largest = 0;
  for (const RunMap& run : figure.runs) {
    curves.push_back(Percents(run, profile, figure.weights, std::nullopt));
    if (profile.far_field) {
      far_fields.push_back(Percents(run, profile, figure.weights, Model::kFraunhofer));
      far_fields.push_back(Percents(run, profile, figure.weights, Model::kFraunhoferSquares));
    }
  }
  for (const auto* set : {&curves, &far_fields}) {
    for (const auto& curve : *set) {
      for (const double v : curve) largest = std::max(largest, std::isfinite(v) ? v : 0);
    }
  }
  Chart chart{plot, ProfileTop(largest)};
  if (profile.axis == Profile::Axis::kSine) {
    chart.sine = true;
    chart.line = LineOf(figure.runs.front(), profile);
    chart.lowest = chart.line.Sine(::field::FromAxis(1) - 0.5);
    chart.highest = chart.line.Sine(::field::FromAxis(kScreenPoints) + 0.5);
    if (!(chart.highest > chart.lowest)) {
      chart.lowest = -1;
      chart.highest = 1;
    }
  } else {
    chart.line = LineOf(figure.runs.front(), profile);
  }
  canvas.Ink(kWhite);
  canvas.Fill(plot);
  // The thresholds are the program's picture's, of the instant model alone.
  const bool guides = figure.model == Model::kInstant && figure.weights == Weights::kNone &&
                      DrawThresholds(canvas, chart);
  DrawChartAxes(canvas, chart, figure);

  std::vector<LegendEntry> legend;
  const bool two = curves.size() > 1;
  if (!two) legend = DrawSlitOrders(canvas, chart, figure.runs.front(), profile);
  for (std::size_t c = 0; c < curves.size(); ++c) {
    DrawCurve(canvas, chart, curves[c], kCurves[c % 2], false);
    const std::string name = two ? (c == 0 ? "A: " : "B: ") + figure.runs[c].name
                                 : std::string(::field::ModelName(figure.model)) + " model";
    legend.insert(legend.begin() + static_cast<std::ptrdiff_t>(c), {kCurves[c % 2], false, name});
  }
  for (std::size_t c = 0; c < far_fields.size(); ++c) {
    const bool squares = c % 2 == 1;
    const Colour& colour = two ? kCurves[(c / 2) % 2] : squares ? kSquaresFarField : kFarField;
    DrawCurve(canvas, chart, far_fields[c], colour, !squares, squares);
    const std::string what = squares ? "far field: squares" : "far field: points";
    legend.push_back({colour, true, two ? (c / 2 == 0 ? "A: " : "B: ") + what : what});
  }
  if (guides) legend.push_back({kGuide, true, "grey-level thresholds"});
  DrawLegend(canvas, chart, legend, layout_rows, per_row);
}

void MarkProfile(Canvas& canvas, const Box& map, const Profile& profile) {
  const double square = map.width / kScreenPoints;
  const double at = (profile.index - 0.5) * square;
  // An arrowhead outside the map's end, in the room kept for it: right of
  // the map for a row, just above it (below the caption) for a column.
  canvas.Ink(kMarker, 0.9);
  const double length = canvas.Stroke(7);
  const double half = canvas.Stroke(4);
  auto arrow = [&](double x, double y, double dx, double dy) {
    cairo_move_to(canvas.get(), x, y);
    cairo_line_to(canvas.get(), x - length * dx + half * dy, y - length * dy + half * dx);
    cairo_line_to(canvas.get(), x - length * dx - half * dy, y - length * dy - half * dx);
    cairo_close_path(canvas.get());
    cairo_fill(canvas.get());
  };
  const bool row = Row(profile);
  if (row) {
    arrow(map.Right() + 1.5, map.y + at, -1, 0);
  } else {
    arrow(map.x + at, map.y - 1.5, 0, 1);
  }
  // Dark under light, dashed: seen on every colour map.
  const double x1 = row ? map.x : map.x + at;
  const double y1 = row ? map.y + at : map.y;
  const double x2 = row ? map.Right() : map.x + at;
  const double y2 = row ? map.y + at : map.Bottom();
  canvas.Ink({0, 0, 0}, 0.55);
  canvas.Line(x1, y1, x2, y2, 2.2);
  canvas.Ink(kWhite, 0.95);
  canvas.DashedLine(x1, y1, x2, y2, 1, 5, 3);
}

}  // namespace tools::figure
