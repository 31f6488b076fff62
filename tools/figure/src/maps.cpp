// The panels: the barrier, the screen's map with its axes from the optical
// axis, the colour bars and the difference of two maps.
#include <algorithm>
#include <cmath>

#include "canvas.h"
#include "layout_rules.h"
#include "parts.h"

namespace tools::figure {

namespace {

// Turns barrier cells and field values into coloured squares on a Canvas, then sets frames, ticks
// and titles around them. A map's values pass through the ColourScale to a position and from there
// through the colormap; its bar runs over the same positions, so map and bar agree only when given
// the same scale and colormap. Offsets for titles and notes reuse the layout's room constants,
// scaled with the font, so text lands in the space planned for it. The ink is state that stays on
// the canvas between calls, so the drawing steps set it anew.
constexpr Colour kOpenCell{0.97, 0.95, 0.86};
constexpr Colour kOpaqueCell{0.22, 0.24, 0.28};
constexpr Colour kCellEdge{0.55, 0.55, 0.58};
constexpr double kTickLength = 4;

// The screen's points from the optical axis: x = i - 29.5, so point i's
// square is centred x + 29 squares from the map's left edge.
constexpr double kAxisPlace = 29;
constexpr int kApertureTicks[] = {1, 5, 10, 15, 20};

// Square (i, j) of a map's picture, row by row from the top.
std::size_t SquareIndex(int i, int j) {
  // Both i and j count from 1: (1, 1) gives 0, and (1, 2), one row down, gives kScreenPoints.
  return static_cast<std::size_t>(j - 1) * kScreenPoints + static_cast<std::size_t>(i - 1);
}

std::string Signed(int value) {
  // Negative values get a true minus sign in place of the hyphen that std::to_string writes, so
  // -20 becomes "−20".
  return value < 0 ? "−" + std::to_string(-value) : std::to_string(value);
}

// Ticks at `places` (in squares from the box's edge) labelled `labels`.
void DrawTicks(Canvas& canvas, const Box& box, const std::vector<double>& places,
               const std::vector<std::string>& labels, double square, bool left, bool bottom) {
  // One list of places serves both directions, measured from the left edge for x and from the top
  // for y, which suits square panels whose axes carry the same ticks. There must be a label for
  // each place.
  canvas.Ink(kInk);
  for (std::size_t k = 0; k < places.size(); ++k) {
    const double x = box.x + places[k] * square;
    const double y = box.y + places[k] * square;
    if (bottom) {
      canvas.Line(x, box.Bottom(), x, box.Bottom() + kTickLength, 0.8);
      canvas.Text(x, box.Bottom() + kTickLength + canvas.Scaled(kSmallestText) * 1.05, labels[k],
                  kSmallestText, Canvas::Align::kCentre);
    }
    if (left) {
      canvas.Line(box.x, y, box.x - kTickLength, y, 0.8);
      canvas.Text(box.x - kTickLength - 3, y, labels[k], kSmallestText, Canvas::Align::kRight,
                  true);
    }
  }
}

void DrawAxisTitles(Canvas& canvas, const Box& box, const std::string& across,
                    const std::string& down, bool left, bool bottom) {
  canvas.Ink(kInk);
  if (bottom) {
    canvas.Text(box.x + box.width / 2, box.Bottom() + canvas.Scaled(kBelowAxes) - 6,
                canvas.Fitted(across, kLabelSize, box.width + 40), kLabelSize,
                Canvas::Align::kCentre);
  }
  if (left) {
    // Near the outer edge of the axis room, clear of the tick labels: at font scale 1 that is 46 -
    // 7.7 = 38.3 left of the box. The title may run a little past the panel's height before it is
    // fitted.
    canvas.UpwardText(box.x - canvas.Scaled(kAxisRoom) + canvas.Scaled(kLabelSize) * 0.7,
                      box.y + box.height / 2, canvas.Fitted(down, kLabelSize, box.height * 1.2),
                      kLabelSize);
  }
}

// Where the optical axis meets the screen: a small triangle outside the
// map's top and left edges, pointing at x = 0 and at y = 0, so that no
// square is covered.
void MarkOpticalAxis(Canvas& canvas, const Box& box) {
  const double square = box.width / kScreenPoints;
  const double x = box.x + kAxisPlace * square;
  const double y = box.y + kAxisPlace * square;
  const double size = canvas.Stroke(5);
  canvas.Ink(kInk);
  // Drawn straight through cairo, as two closed triangles in one path, so a single fill with the
  // ink just set paints both. Each tip stops 1 unit short of the map's edge.
  cairo_t* cairo = canvas.get();
  cairo_move_to(cairo, x, box.y - 1);
  cairo_line_to(cairo, x - size * 0.6, box.y - 1 - size);
  cairo_line_to(cairo, x + size * 0.6, box.y - 1 - size);
  cairo_close_path(cairo);
  cairo_move_to(cairo, box.x - 1, y);
  cairo_line_to(cairo, box.x - 1 - size, y - size * 0.6);
  cairo_line_to(cairo, box.x - 1 - size, y + size * 0.6);
  cairo_close_path(cairo);
  cairo_fill(cairo);
}

// A vertical bar from `colour_of(0)` at the bottom to `colour_of(1)` at the top.
template <typename ColourAt>
void DrawBar(Canvas& canvas, const Box& box, ColourAt colour_of,
             const std::vector<ColourScale::Tick>& ticks, const std::string& caption) {
  std::vector<Rgb8> colours(kColourSteps);
  for (int k = 0; k < kColourSteps; ++k) {
    // Image rows run from the top, so the steps are stored in reverse: k = 0 lands in the last
    // row, at the bottom. Dividing by kColourSteps - 1 makes the last step reach exactly 1.
    colours[static_cast<std::size_t>(kColourSteps - 1 - k)] =
        colour_of(static_cast<double>(k) / (kColourSteps - 1));
  }
  canvas.SmoothImage(box, 1, kColourSteps, colours);
  canvas.Ink(kInk);
  canvas.Frame(box, 0.8);
  for (const ColourScale::Tick& tick : ticks) {
    const double y = box.Bottom() - tick.position * box.height;
    canvas.Line(box.Right(), y, box.Right() + kTickLength, y, 0.8);
    canvas.Text(box.Right() + kTickLength + 2, y, tick.label, kSmallestText, Canvas::Align::kLeft,
                true);
  }
  // The caption stands beyond the tick labels, inside the room the layout keeps right of a bar. On
  // a bar shorter than 200 it may be longer than the bar before it is fitted.
  canvas.UpwardText(box.Right() + canvas.Scaled(kBarLabels) - canvas.Scaled(kLabelSize) * 0.8,
                    box.y + box.height / 2,
                    canvas.Fitted(caption, kLabelSize, std::max(box.height, 200.0)), kLabelSize);
}

}  // namespace

void DrawAperture(Canvas& canvas, const Box& box, const state::ApertureGrid& barrier, bool axes) {
  const double cell = box.width / kApertureCells;
  for (int a = 1; a <= kApertureCells; ++a) {
    for (int b = 1; b <= kApertureCells; ++b) {
      // A cell holding 1 is open; a counts columns from the left and b rows from the top.
      canvas.Ink(barrier(a, b) == 1 ? kOpenCell : kOpaqueCell);
      canvas.Fill({box.x + (a - 1) * cell, box.y + (b - 1) * cell, cell, cell});
    }
  }
  canvas.Ink(kCellEdge, 0.6);
  const double edge = axes ? 0.4 : 0.25;
  // Only the inner lines, laid over the filled cells; the frame drawn next closes the outer edge.
  for (int k = 1; k < kApertureCells; ++k) {
    canvas.Line(box.x + k * cell, box.y, box.x + k * cell, box.Bottom(), edge);
    canvas.Line(box.x, box.y + k * cell, box.Right(), box.y + k * cell, edge);
  }
  canvas.Ink(kInk);
  canvas.Frame(box, axes ? 1 : 0.6);
  if (!axes) return;
  std::vector<double> places;
  std::vector<std::string> labels;
  // Every fifth cell, or every tenth where "15" would crowd "10".
  const bool roomy = 5 * cell >= 1.6 * canvas.Scaled(kSmallestText);
  for (const int tick : roomy
                            ? std::vector<int>(std::begin(kApertureTicks), std::end(kApertureTicks))
                            : std::vector<int>{1, 10, 20}) {
    // Ticks name cells, so they point at a cell's middle: cell 1 is marked half a cell from the
    // edge.
    places.push_back(tick - 0.5);
    labels.push_back(std::to_string(tick));
  }
  DrawTicks(canvas, box, places, labels, cell, true, true);
  DrawAxisTitles(canvas, box, "a (barrier column)", "b (barrier row)", true, true);
}

void DrawMap(Canvas& canvas, const Box& box, const RunMap& run, const ColourScale& scale,
             Colormap colormap, const MapAxes& axes) {
  std::vector<Rgb8> colours(static_cast<std::size_t>(kScreenPoints * kScreenPoints));
  for (int i = 1; i <= kScreenPoints; ++i) {
    for (int j = 1; j <= kScreenPoints; ++j) {
      // The field and the picture each have their own index order, so each point is read by
      // PointIndex and written by SquareIndex; using one for both would rely on the two orders
      // being the same.
      colours[SquareIndex(i, j)] =
          ColourOf(colormap, scale.Position(run.field[::field::PointIndex(i, j)], run.open_cells));
    }
  }
  canvas.Squares(box, kScreenPoints, kScreenPoints, colours);
  canvas.Ink(kInk);
  canvas.FrameAround(box, 0.8);
  MarkOpticalAxis(canvas, box);
  std::vector<double> places;
  std::vector<std::string> labels;
  for (const int tick : ScreenTicks(box.width / kScreenPoints, canvas.Scaled(1))) {
    // Ticks here are distances from the optical axis, not point numbers: 0 falls 29 squares in, on
    // the line between squares 29 and 30, and -20 falls 9 squares in.
    places.push_back(tick + kAxisPlace);
    labels.push_back(Signed(tick));
  }
  DrawTicks(canvas, box, places, labels, box.width / kScreenPoints, axes.left, axes.bottom);
  DrawAxisTitles(canvas, box, "x (cells)", "y (cells, down)", axes.left, axes.bottom);
  if (axes.turn_note) {
    canvas.Ink(kFaint);
    // Starts below the room kept for tick labels and axis title, whether or not those are drawn.
    // Centred lines may reach past the map by one axis room on each side.
    double y = box.Bottom() + canvas.Scaled(kBelowAxes + kSmallestText);
    for (const std::string& line : canvas.Wrapped(
             "▾ ▸ the optical axis. The program's convention, not optics: point (i, j) faces cell "
             "(40 − i, 40 − j), the barrier turned by 180°",
             kSmallestText, box.width + 2 * canvas.Scaled(kAxisRoom), 2)) {
      canvas.Text(box.x + box.width / 2, y, line, kSmallestText, Canvas::Align::kCentre);
      y += canvas.Scaled(kSmallestText * kLineSpacing);
    }
  }
}

void DrawMapBar(Canvas& canvas, const Box& box, const ColourScale& scale, Colormap colormap,
                const std::string& quantity) {
  DrawBar(
      canvas, box, [&](double t) { return ColourOf(colormap, t); }, scale.Ticks(),
      scale.Caption(quantity));
}

void DrawDifference(Canvas& canvas, const Box& map, const Box& bar, const RunMap& a,
                    const RunMap& b, const ColourScale& scale, const std::string& quantity) {
  std::vector<double> difference(a.field.size());
  double largest = 0;
  for (std::size_t k = 0; k < difference.size(); ++k) {
    // Each run is converted with its own count of open cells before subtracting, so the difference
    // is in the values the scale shows, positive where a is larger. Both fields must have the same
    // size, since a's length bounds the loop.
    difference[k] = scale.Shown(a.field[k], a.open_cells) - scale.Shown(b.field[k], b.open_cells);
    largest = std::max(largest, std::abs(difference[k]));
  }
  std::vector<Rgb8> colours(difference.size());
  for (int i = 1; i <= kScreenPoints; ++i) {
    for (int j = 1; j <= kScreenPoints; ++j) {
      // Dividing by the largest absolute difference keeps d within -1 to 1 with zero in the
      // middle: differences of -2 and 8 become -0.25 and 1. Two equal maps leave largest at 0, and
      // the test then gives 0 everywhere instead of dividing by zero.
      const double d = largest > 0 ? difference[::field::PointIndex(i, j)] / largest : 0;
      colours[SquareIndex(i, j)] = DivergingColourOf(d);
    }
  }
  canvas.Squares(map, kScreenPoints, kScreenPoints, colours);
  canvas.Ink(kInk);
  canvas.FrameAround(map, 0.8);
  MarkOpticalAxis(canvas, map);
  std::vector<double> places;
  std::vector<std::string> labels;
  for (const int tick : ScreenTicks(map.width / kScreenPoints, canvas.Scaled(1))) {
    places.push_back(tick + kAxisPlace);
    labels.push_back(Signed(tick));
  }
  DrawTicks(canvas, map, places, labels, map.width / kScreenPoints, true, true);
  DrawAxisTitles(canvas, map, "x (cells)", "y (cells, down)", true, true);
  // Maps the bar's 0 to 1 onto -1 to 1, matching the squares: a d of -0.25 has its colour at t =
  // 0.375, and no difference sits halfway up.
  DrawBar(
      canvas, bar, [](double t) { return DivergingColourOf(2 * t - 1); }, SymmetricTicks(largest),
      scale.DifferenceCaption(quantity));
}

}  // namespace tools::figure
