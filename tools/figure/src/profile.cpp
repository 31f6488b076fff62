// The profile: the values along one row or column as a chart, the far field
// of the same cells beside them, and the line marked on the maps.
#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "field/show_pattern.h"
#include "layout_rules.h"
#include "parts.h"

namespace tools::figure {

namespace {

// Charts the values along one row or column of the screen, and marks that line on a map. Every
// run's field is turned into percentages of its own n², with the far field computed for the same
// points if asked for; the largest finite value of them all then sets one vertical scale. After
// that the layers go down in order: background, thresholds, axes, curves, legend. The chart and
// the marker both place point k at k - 0.5 squares, so they agree with the map's squares.
constexpr Colour kCurves[] = {{0.10, 0.32, 0.72}, {0.88, 0.42, 0.05}};
constexpr Colour kFarField{0.15, 0.55, 0.25};

constexpr double kAxisPlace = 29;  // x = 0 lies 29 squares from the left edge

bool Row(const Profile& profile) {
  return profile.line == Profile::Line::kRow;
}

// The point k (1 to 100) along the line.
std::pair<int, int> PointAlong(const Profile& profile, int k) {
  // The pair is (i, j): along a row i varies and j stays at the index, along a column the reverse.
  return Row(profile) ? std::pair{k, profile.index} : std::pair{profile.index, k};
}

// Gives one percentage for each point of the line, point k at place k - 1. The divisor n² is the
// most that n unit waves can reach when they add in step, so field and far field share a scale:
// with n = 10, a value of 25 becomes 25 %. The count is made a double before the product, which
// keeps it out of int arithmetic, and a barrier with no open cell gives zeros.
std::vector<double> Percents(const RunMap& run, const Profile& profile, bool far_field) {
  std::vector<double> values;
  const double most = static_cast<double>(run.open_cells) * run.open_cells;
  for (int k = 1; k <= kScreenPoints; ++k) {
    const auto [i, j] = PointAlong(profile, k);
    const double value =
        far_field ? ::field::FraunhoferIntensity(run.barrier, run.wavelength, run.distance, i, j)
                  : run.field[::field::PointIndex(i, j)];
    values.push_back(most > 0 ? 100 * value / most : 0);
  }
  return values;
}

// Turns a point and a percentage into a place on the page. On a plot 300 points wide, X(30) is
// 29.5 * 3 = 88.5 from the left; Y(0) is the bottom and Y(top) the upper edge. Y divides by top,
// so top must be above 0.
struct Chart {
  Box plot;
  double top = 100;  // % of n^2 at the plot's top
  double X(int k) const { return plot.x + (k - 0.5) * plot.width / kScreenPoints; }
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
    // Five ticks at the quarters of the scale: a top of 20 gives 0, 5, 10, 15 and 20.
    const double percent = chart.top * k / 4;
    canvas.Line(plot.x, chart.Y(percent), plot.x - 4, chart.Y(percent), 0.8);
    canvas.Text(plot.x - 6, chart.Y(percent), ShortNumber(percent), kSmallestText,
                Canvas::Align::kRight, true);
  }
  for (const int tick : ScreenTicks(plot.width / kScreenPoints, canvas.Scaled(1))) {
    // This agrees with Chart::X: x = k - 29.5 put in here gives k - 0.5 squares.
    const double x = plot.x + (tick + kAxisPlace) * plot.width / kScreenPoints;
    canvas.Line(x, plot.Bottom(), x, plot.Bottom() + 4, 0.8);
    canvas.Text(x, plot.Bottom() + 4 + canvas.Scaled(kSmallestText) * 1.05,
                tick < 0 ? "−" + std::to_string(-tick) : std::to_string(tick), kSmallestText,
                Canvas::Align::kCentre);
  }
  const Profile& profile = *figure.profile;
  const std::string across = Row(profile)
                                 ? "x (cells), along row j = " + std::to_string(profile.index) +
                                       " (y = " + ShortNumber(profile.index - 29.5) + ")"
                                 : "y (cells), along column i = " + std::to_string(profile.index) +
                                       " (x = " + ShortNumber(profile.index - 29.5) + ")";
  canvas.Text(plot.x + plot.width / 2, plot.Bottom() + canvas.Scaled(kBelowAxes) - 6, across,
              kLabelSize, Canvas::Align::kCentre);
  canvas.UpwardText(plot.x - canvas.Scaled(kAxisRoom) + canvas.Scaled(kLabelSize) * 0.7,
                    plot.y + plot.height / 2,
                    figure.kind == Kind::kCompare ? "% of its own n²" : "% of n²", kLabelSize);
}

void DrawCurve(Canvas& canvas, const Chart& chart, const std::vector<double>& percents,
               const Colour& colour, bool dashed) {
  // The clip holds the stroke within the plot. Save and restore must enclose it, or the clip, the
  // line join and the dashes would carry over to what is drawn next.
  cairo_save(canvas.get());
  cairo_rectangle(canvas.get(), chart.plot.x, chart.plot.y, chart.plot.width, chart.plot.height);
  cairo_clip(canvas.get());
  cairo_new_path(canvas.get());
  for (int k = 1; k <= kScreenPoints; ++k) {
    // With no current point, cairo takes the first line_to as a move_to, so the curve needs no
    // separate start.
    cairo_line_to(canvas.get(), chart.X(k), chart.Y(percents[static_cast<std::size_t>(k - 1)]));
  }
  canvas.Ink(colour);
  cairo_set_line_width(canvas.get(), dashed ? 1.2 : 1.6);
  cairo_set_line_join(canvas.get(), CAIRO_LINE_JOIN_ROUND);
  const double dashes[] = {3, 2};
  if (dashed) cairo_set_dash(canvas.get(), dashes, 2, 0);
  cairo_stroke(canvas.get());
  cairo_restore(canvas.get());
}

// One entry of the legend above the chart: its line, then its words.
struct LegendEntry {
  Colour colour;
  bool dashed;
  std::string label;
};

void DrawLegend(Canvas& canvas, const Chart& chart, const std::vector<LegendEntry>& entries) {
  double x = chart.plot.x;
  const double y = chart.plot.y - canvas.Scaled(kProfileLegend) / 2 + 2;
  const double right = chart.plot.Right() + canvas.Scaled(kBarLabels);
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const LegendEntry& entry = entries[k];
    // What is left, shared by the entries still to come.
    const double room = (right - x) / static_cast<double>(entries.size() - k);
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

void DrawProfile(Canvas& canvas, const Box& plot, const Figure& figure) {
  const Profile& profile = *figure.profile;
  std::vector<std::vector<double>> curves;
  std::vector<std::vector<double>> far_fields;
  double largest = 0;
  for (const RunMap& run : figure.runs) {
    curves.push_back(Percents(run, profile, false));
    if (profile.far_field) far_fields.push_back(Percents(run, profile, true));
  }
  // The scale must be known before anything is drawn, so this pass covers both sets first. A value
  // that is not finite counts as 0 and cannot spoil the scale.
  for (const auto* set : {&curves, &far_fields}) {
    for (const auto& curve : *set) {
      for (const double v : curve) largest = std::max(largest, std::isfinite(v) ? v : 0);
    }
  }
  const Chart chart{plot, ProfileTop(largest)};
  canvas.Ink(kWhite);
  canvas.Fill(plot);
  // The thresholds are the program's picture's, of the instant model alone.
  const bool guides = figure.model == Model::kInstant && DrawThresholds(canvas, chart);
  DrawChartAxes(canvas, chart, figure);

  std::vector<LegendEntry> legend;
  const bool two = curves.size() > 1;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    DrawCurve(canvas, chart, curves[c], kCurves[c % 2], false);
    const std::string name = two ? (c == 0 ? "A: " : "B: ") + figure.runs[c].name
                                 : std::string(::field::ModelName(figure.model)) + " model";
    legend.push_back({kCurves[c % 2], false, name});
  }
  for (std::size_t c = 0; c < far_fields.size(); ++c) {
    // With two runs a far field takes its run's colour and is told apart by its dashes; a single
    // run's gets a colour of its own.
    const Colour& colour = two ? kCurves[c % 2] : kFarField;
    DrawCurve(canvas, chart, far_fields[c], colour, true);
    legend.push_back(
        {colour, true, two ? (c == 0 ? "A: far field" : "B: far field") : "far field"});
  }
  if (guides) legend.push_back({kGuide, true, "grey-level thresholds"});
  DrawLegend(canvas, chart, legend);
}

void MarkProfile(Canvas& canvas, const Box& map, const Profile& profile) {
  const double square = map.width / kScreenPoints;
  const double at = (profile.index - 0.5) * square;
  // An arrowhead outside the map's end, in the room kept for it: right of
  // the map for a row, just above it (below the caption) for a column.
  canvas.Ink(kMarker, 0.9);
  auto arrow = [&](double x, double y, double dx, double dy) {
    cairo_move_to(canvas.get(), x, y);
    // (x, y) is the tip and (dx, dy) the way it points; the base lies 7 points back and 4 to
    // either side. The side step (4 dy, 4 dx) is square to the direction only when one of dx and
    // dy is 0, as in both calls below.
    cairo_line_to(canvas.get(), x - 7 * dx + 4 * dy, y - 7 * dy + 4 * dx);
    cairo_line_to(canvas.get(), x - 7 * dx - 4 * dy, y - 7 * dy - 4 * dx);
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
  // The line lies across the map's squares, so the map must have been drawn before.
  canvas.Ink({0, 0, 0}, 0.55);
  canvas.Line(x1, y1, x2, y2, 2.2);
  canvas.Ink(kWhite, 0.95);
  canvas.DashedLine(x1, y1, x2, y2, 1, 5, 3);
}

}  // namespace tools::figure
