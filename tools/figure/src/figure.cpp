#include "tools/figure/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <span>
#include <stdexcept>

namespace tools::figure {

namespace {

constexpr int kPoints = state::kScreenSize;
constexpr int kCells = state::kApertureSize;
constexpr const char* kFont = "DejaVu Sans";

// The figure's frame, in units.
constexpr double kMargin = 28;
constexpr double kTitleBaseline = 34;
constexpr double kSubtitleBaseline = 54;
constexpr double kPanelsTop = 86;
constexpr double kAxisRoom = 36;  // left of a panel: tick labels and caption
constexpr double kBarWidth = 18;
constexpr double kBarGap = 22;
constexpr double kBarLabels = 96;  // right of a bar: tick labels and caption
constexpr double kBelowAxes = 46;  // under a panel: tick labels and caption
constexpr double kProfileGap = 36;
constexpr double kProfileHeight = 220;

// The classic picture's grey-level thresholds, percent of n^2.
constexpr int kLevelThresholds[] = {20, 35, 45, 60, 75, 90};

struct Colour {
  double red, green, blue;
};
constexpr Colour kInk{0.13, 0.13, 0.15};
constexpr Colour kFaint{0.45, 0.45, 0.48};
constexpr Colour kGuide{0.62, 0.62, 0.66};
constexpr Colour kOpenCell{0.97, 0.95, 0.86};
constexpr Colour kOpaqueCell{0.22, 0.24, 0.28};
constexpr Colour kCellEdge{0.55, 0.55, 0.58};
constexpr Colour kCurves[] = {{0.10, 0.32, 0.72}, {0.88, 0.42, 0.05}};
constexpr Colour kMarker{0.90, 0.12, 0.10};

std::string Trimmed(std::string text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.erase(0, 1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
  return text;
}

std::size_t At(int i, int j) {
  return static_cast<std::size_t>((i - 1) * kPoints + (j - 1));
}

// Drawing on one cairo context in the figure's units.
class Canvas {
 public:
  explicit Canvas(cairo_t* cairo) : cairo_(cairo) {
    cairo_select_font_face(cairo_, kFont, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  }
  cairo_t* get() { return cairo_; }

  void Ink(const Colour& colour, double alpha = 1) {
    cairo_set_source_rgba(cairo_, colour.red, colour.green, colour.blue, alpha);
  }

  enum class Align { kLeft, kCentre, kRight };
  // Text with its baseline at y; `middle` puts its middle there instead.
  void Text(double x, double y, const std::string& text, double size, Align align,
            bool middle = false, bool bold = false) {
    cairo_select_font_face(cairo_, kFont, CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cairo_, size);
    cairo_text_extents_t extents;
    cairo_text_extents(cairo_, text.c_str(), &extents);
    double left = x;
    if (align == Align::kCentre) left -= extents.x_advance / 2;
    if (align == Align::kRight) left -= extents.x_advance;
    cairo_move_to(cairo_, left, middle ? y + size * 0.36 : y);
    cairo_show_text(cairo_, text.c_str());
  }
  // Text read from bottom to top, centred on (x, y).
  void UpwardText(double x, double y, const std::string& text, double size) {
    cairo_save(cairo_);
    cairo_translate(cairo_, x, y);
    cairo_rotate(cairo_, -std::numbers::pi / 2);
    Text(0, 0, text, size, Align::kCentre, true);
    cairo_restore(cairo_);
  }
  void Line(double x1, double y1, double x2, double y2, double width) {
    cairo_move_to(cairo_, x1, y1);
    cairo_line_to(cairo_, x2, y2);
    cairo_set_line_width(cairo_, width);
    cairo_stroke(cairo_);
  }
  void Frame(const Box& box, double width) {
    cairo_rectangle(cairo_, box.x, box.y, box.width, box.height);
    cairo_set_line_width(cairo_, width);
    cairo_stroke(cairo_);
  }
  void Fill(const Box& box) {
    cairo_rectangle(cairo_, box.x, box.y, box.width, box.height);
    cairo_fill(cairo_);
  }
  // An image of width x height colours, one square each, no smoothing.
  void Squares(const Box& box, int width, int height, const std::vector<Rgb8>& colours,
               bool smooth = false) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    const int stride = cairo_image_surface_get_stride(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    for (int y = 0; y < height; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
      for (int x = 0; x < width; ++x) {
        const Rgb8& c = colours[static_cast<std::size_t>(y * width + x)];
        row[x] = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
      }
    }
    cairo_surface_mark_dirty(image);
    cairo_save(cairo_);
    cairo_rectangle(cairo_, box.x, box.y, box.width, box.height);
    cairo_clip(cairo_);
    cairo_translate(cairo_, box.x, box.y);
    cairo_scale(cairo_, box.width / width, box.height / height);
    cairo_set_source_surface(cairo_, image, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cairo_),
                             smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
    cairo_paint(cairo_);
    cairo_restore(cairo_);
    cairo_surface_destroy(image);
  }

 private:
  cairo_t* cairo_;
};

// Tick positions of a 1..count axis: the centres of the first and every
// `step`-th square.
std::vector<int> AxisTicks(int count) {
  std::vector<int> ticks = {1};
  const int step = count == kPoints ? 20 : 5;
  for (int value = step; value <= count; value += step) ticks.push_back(value);
  return ticks;
}

// Ticks and captions of a panel of count x count squares.
void DrawAxes(Canvas& canvas, const Box& box, int count, const std::string& across,
              const std::string& down) {
  const double square = box.width / count;
  canvas.Ink(kInk);
  for (const int value : AxisTicks(count)) {
    const double x = box.x + (value - 0.5) * square;
    const double y = box.y + (value - 0.5) * square;
    canvas.Line(x, box.Bottom(), x, box.Bottom() + 4, 0.8);
    canvas.Text(x, box.Bottom() + 16, std::to_string(value), 10, Canvas::Align::kCentre);
    canvas.Line(box.x, y, box.x - 4, y, 0.8);
    canvas.Text(box.x - 6, y, std::to_string(value), 10, Canvas::Align::kRight, true);
  }
  canvas.Text(box.x + box.width / 2, box.Bottom() + 34, across, 11, Canvas::Align::kCentre);
  canvas.UpwardText(box.x - kAxisRoom + 6, box.y + box.height / 2, down, 11);
}

void DrawBarrier(Canvas& canvas, const Box& box, const state::ApertureGrid& barrier, bool axes) {
  const double cell = box.width / kCells;
  for (int a = 1; a <= kCells; ++a) {
    for (int b = 1; b <= kCells; ++b) {
      canvas.Ink(barrier(a, b) == 1 ? kOpenCell : kOpaqueCell);
      canvas.Fill({box.x + (a - 1) * cell, box.y + (b - 1) * cell, cell, cell});
    }
  }
  canvas.Ink(kCellEdge, 0.6);
  const double edge = axes ? 0.4 : 0.25;
  for (int k = 1; k < kCells; ++k) {
    canvas.Line(box.x + k * cell, box.y, box.x + k * cell, box.Bottom(), edge);
    canvas.Line(box.x, box.y + k * cell, box.Right(), box.y + k * cell, edge);
  }
  canvas.Ink(kInk);
  canvas.Frame(box, axes ? 1 : 0.6);
  if (axes) DrawAxes(canvas, box, kCells, "a (barrier column)", "b (barrier row)");
}

void DrawMap(Canvas& canvas, const Box& box, const RunMap& run, const ColourScale& scale,
             Colormap colormap, bool axes) {
  std::vector<Rgb8> colours(static_cast<std::size_t>(kPoints * kPoints));
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      colours[static_cast<std::size_t>((j - 1) * kPoints + (i - 1))] =
          ColourOf(colormap, scale.Position(run.field[At(i, j)], run.open_cells));
    }
  }
  canvas.Squares(box, kPoints, kPoints, colours);
  canvas.Ink(kInk);
  canvas.Frame(box, axes ? 1 : 0.6);
  if (axes) DrawAxes(canvas, box, kPoints, "i (screen column)", "j (screen row)");
}

// A vertical bar from `colour_of(0)` at the bottom to `colour_of(1)` at the top.
template <typename ColourAt>
void DrawBar(Canvas& canvas, const Box& box, ColourAt colour_of,
             const std::vector<ColourScale::Tick>& ticks, const std::string& caption) {
  std::vector<Rgb8> colours(kColourSteps);
  for (int k = 0; k < kColourSteps; ++k) {
    colours[static_cast<std::size_t>(kColourSteps - 1 - k)] =
        colour_of(static_cast<double>(k) / (kColourSteps - 1));
  }
  canvas.Squares(box, 1, kColourSteps, colours, true);
  canvas.Ink(kInk);
  canvas.Frame(box, 0.8);
  for (const ColourScale::Tick& tick : ticks) {
    const double y = box.Bottom() - tick.position * box.height;
    canvas.Line(box.Right(), y, box.Right() + 4, y, 0.8);
    canvas.Text(box.Right() + 7, y, tick.label, 10, Canvas::Align::kLeft, true);
  }
  canvas.UpwardText(box.Right() + kBarLabels - 18, box.y + box.height / 2, caption, 11);
}

void DrawMapBar(Canvas& canvas, const Box& box, const ColourScale& scale, Colormap colormap,
                Model model) {
  DrawBar(
      canvas, box, [&](double t) { return ColourOf(colormap, t); }, scale.Ticks(),
      scale.Caption(QuantityName(model)));
}

// The difference of what the bar shows, A - B, at every point.
std::vector<double> Difference(const RunMap& a, const RunMap& b, const ColourScale& scale) {
  std::vector<double> difference(a.field.size());
  for (std::size_t k = 0; k < difference.size(); ++k) {
    difference[k] = scale.Shown(a.field[k], a.open_cells) - scale.Shown(b.field[k], b.open_cells);
  }
  return difference;
}

void DrawDifference(Canvas& canvas, const Box& map, const Box& bar, const RunMap& a,
                    const RunMap& b, const ColourScale& scale, Model model) {
  const std::vector<double> difference = Difference(a, b, scale);
  double largest = 0;
  for (const double d : difference) largest = std::max(largest, std::abs(d));
  std::vector<Rgb8> colours(difference.size());
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      const double d = largest > 0 ? difference[At(i, j)] / largest : 0;
      colours[static_cast<std::size_t>((j - 1) * kPoints + (i - 1))] = DivergingColourOf(d);
    }
  }
  canvas.Squares(map, kPoints, kPoints, colours);
  canvas.Ink(kInk);
  canvas.Frame(map, 1);
  DrawAxes(canvas, map, kPoints, "i (screen column)", "j (screen row)");
  std::vector<ColourScale::Tick> ticks = {{0.5, "0"}};
  if (largest > 0) {
    ticks.insert(ticks.begin(), {0, ShortNumber(-largest)});
    ticks.push_back({1, ShortNumber(largest)});
    ticks.insert(ticks.begin() + 1, {0.25, ShortNumber(-largest / 2)});
    ticks.insert(ticks.begin() + 3, {0.75, ShortNumber(largest / 2)});
  }
  std::string shown = scale.contrast == Contrast::kShare  ? "points of % of n²"
                      : scale.contrast == Contrast::kLog  ? "decades of " + QuantityName(model)
                      : scale.contrast == Contrast::kSqrt ? "√ of " + QuantityName(model)
                                                          : QuantityName(model);
  DrawBar(
      canvas, bar, [](double t) { return DivergingColourOf(2 * t - 1); }, ticks, "A − B, " + shown);
}

// The percent of n^2 along the profile's line, at k = 1..100.
std::vector<double> ProfileValues(const RunMap& run, const Profile& profile) {
  std::vector<double> values;
  const double most = static_cast<double>(run.open_cells) * run.open_cells;
  for (int k = 1; k <= kPoints; ++k) {
    const double field = profile.line == Profile::Line::kRow ? run.field[At(k, profile.index)]
                                                             : run.field[At(profile.index, k)];
    values.push_back(most > 0 ? 100 * field / most : 0);
  }
  return values;
}

// The line on a map, and an arrowhead outside each end.
void MarkProfile(Canvas& canvas, const Box& map, const Profile& profile) {
  const double square = map.width / kPoints;
  const double at = (profile.index - 0.5) * square;
  canvas.Ink(kMarker, 0.85);
  auto arrow = [&](double x, double y, double dx, double dy) {
    cairo_move_to(canvas.get(), x, y);
    cairo_line_to(canvas.get(), x - 7 * dx + 4 * dy, y - 7 * dy + 4 * dx);
    cairo_line_to(canvas.get(), x - 7 * dx - 4 * dy, y - 7 * dy - 4 * dx);
    cairo_close_path(canvas.get());
    cairo_fill(canvas.get());
  };
  const bool row = profile.line == Profile::Line::kRow;
  if (row) {
    arrow(map.Right() + 9, map.y + at, -1, 0);
  } else {
    arrow(map.x + at, map.y - 9, 0, 1);
  }
  // Dark under light, dashed: seen on every colour map.
  const double x1 = row ? map.x : map.x + at;
  const double y1 = row ? map.y + at : map.y;
  const double x2 = row ? map.Right() : map.x + at;
  const double y2 = row ? map.y + at : map.Bottom();
  canvas.Ink({0, 0, 0}, 0.55);
  canvas.Line(x1, y1, x2, y2, 2.2);
  const double dashes[] = {5, 3};
  cairo_set_dash(canvas.get(), dashes, 2, 0);
  canvas.Ink({1, 1, 1}, 0.95);
  canvas.Line(x1, y1, x2, y2, 1);
  cairo_set_dash(canvas.get(), nullptr, 0, 0);
}

void DrawProfile(Canvas& canvas, const Box& plot, const Figure& figure) {
  const Profile& profile = *figure.profile;
  std::vector<std::vector<double>> curves;
  double largest = 0;
  for (const RunMap& run : figure.runs) {
    curves.push_back(ProfileValues(run, profile));
    for (const double v : curves.back()) largest = std::max(largest, v);
  }
  const double top = ProfileTop(largest);
  const double square = plot.width / kPoints;
  auto x_of = [&](int k) { return plot.x + (k - 0.5) * square; };
  auto y_of = [&](double percent) { return plot.Bottom() - percent / top * plot.height; };

  canvas.Ink({1, 1, 1});
  canvas.Fill(plot);
  // The classic thresholds, thin and dashed, labelled at the right.
  const double dashes[] = {4, 3};
  for (const int threshold : kLevelThresholds) {
    if (threshold > top) continue;
    canvas.Ink(kGuide);
    cairo_set_dash(canvas.get(), dashes, 2, 0);
    canvas.Line(plot.x, y_of(threshold), plot.Right(), y_of(threshold), 0.6);
    cairo_set_dash(canvas.get(), nullptr, 0, 0);
    canvas.Text(plot.Right() + 5, y_of(threshold), std::to_string(threshold) + " %", 9,
                Canvas::Align::kLeft, true);
  }
  canvas.Ink(kInk);
  canvas.Frame(plot, 1);
  for (int k = 0; k <= 4; ++k) {
    const double percent = top * k / 4;
    canvas.Line(plot.x, y_of(percent), plot.x - 4, y_of(percent), 0.8);
    canvas.Text(plot.x - 6, y_of(percent), ShortNumber(percent), 10, Canvas::Align::kRight, true);
  }
  for (const int k : AxisTicks(kPoints)) {
    canvas.Line(x_of(k), plot.Bottom(), x_of(k), plot.Bottom() + 4, 0.8);
    canvas.Text(x_of(k), plot.Bottom() + 16, std::to_string(k), 10, Canvas::Align::kCentre);
  }
  const bool row = profile.line == Profile::Line::kRow;
  canvas.Text(plot.x + plot.width / 2, plot.Bottom() + 34,
              row ? "i (screen column), along row j = " + std::to_string(profile.index)
                  : "j (screen row), along column i = " + std::to_string(profile.index),
              11, Canvas::Align::kCentre);
  canvas.UpwardText(plot.x - kAxisRoom - 4, plot.y + plot.height / 2, "% of n²", 11);

  cairo_save(canvas.get());
  cairo_rectangle(canvas.get(), plot.x, plot.y, plot.width, plot.height);
  cairo_clip(canvas.get());
  for (std::size_t c = 0; c < curves.size(); ++c) {
    cairo_new_path(canvas.get());
    for (int k = 1; k <= kPoints; ++k) {
      cairo_line_to(canvas.get(), x_of(k), y_of(curves[c][static_cast<std::size_t>(k - 1)]));
    }
    canvas.Ink(kCurves[c % 2]);
    cairo_set_line_width(canvas.get(), 1.6);
    cairo_set_line_join(canvas.get(), CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(canvas.get());
  }
  cairo_restore(canvas.get());

  // What the lines are.
  double x = plot.x + 8;
  const double y = plot.y - 9;
  for (std::size_t c = 0; c < curves.size() && curves.size() > 1; ++c) {
    canvas.Ink(kCurves[c % 2]);
    canvas.Line(x, y, x + 22, y, 2);
    canvas.Ink(kInk);
    const std::string label = (c == 0 ? "A: " : "B: ") + figure.runs[c].name;
    canvas.Text(x + 28, y, label, 10, Canvas::Align::kLeft, true);
    x += 60 + 6.5 * static_cast<double>(label.size());
  }
  canvas.Ink(kFaint);
  canvas.Text(plot.Right(), y, "dashed: the grey-level thresholds of the classic picture", 9,
              Canvas::Align::kRight, true);
}

std::string Plural(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string FresnelText(double wavelength, double distance) {
  const double number = FresnelNumber(wavelength, distance);
  char digits[32];
  std::snprintf(digits, sizeof digits, "%.3g", number);
  const std::string value = std::isinf(number)               ? "∞"
                            : number >= 1e5 || number < 1e-3 ? ShortNumber(number)
                                                             : digits;
  return "Fresnel number " + value + ": " + RegimeOf(number);
}

std::string ModelText(Model model) {
  return model == Model::kClassic ? "classic model" : "intensity model";
}

std::string ColourText(const Figure& figure) {
  static constexpr const char* kMaps[] = {"grey", "viridis", "inferno", "magma", "cividis"};
  static constexpr const char* kContrasts[] = {"share of n²", "auto", "square root", "log"};
  std::string text = figure.model == Model::kClassic
                         ? "ScreenField: the squared sum of the waves at one instant, in exact "
                           "Real6 arithmetic"
                         : "intensity: (Σ sin kr)² + (Σ cos kr)², the waves' square averaged over "
                           "a period, in doubles";
  text += "  ·  colour map " + std::string(kMaps[static_cast<int>(figure.colormap)]) +
          ", contrast " + kContrasts[static_cast<int>(figure.contrast)];
  if (figure.runs.size() > 1) {
    text += figure.contrast == Contrast::kShare ? ", each map against its own n²"
                                                : ", one scale for every map";
  }
  return text;
}

bool SameBarrier(const Figure& figure) {
  return std::all_of(figure.runs.begin(), figure.runs.end(),
                     [&](const RunMap& run) { return run.barrier == figure.runs.front().barrier; });
}

void DrawTitles(Canvas& canvas, const Figure& figure) {
  constexpr const char* kDot = "  ·  ";
  const RunMap& first = figure.runs.front();
  std::string title;
  if (figure.kind == Kind::kCompare) {
    title = "A: " + first.name + " (n = " + std::to_string(first.open_cells) +
            ") against B: " + figure.runs[1].name +
            " (n = " + std::to_string(figure.runs[1].open_cells) + ")";
  } else if (figure.kind == Kind::kSweep && !SameBarrier(figure)) {
    title = "the presets";
  } else {
    title = first.name + kDot + "n = " + Plural(first.open_cells, "open cell", "open cells");
  }
  if (!figure.wavelength.empty()) title += kDot + ("λ " + Trimmed(figure.wavelength));
  if (!figure.distance.empty()) title += kDot + ("D " + Trimmed(figure.distance));
  if (!figure.sweep.empty()) title += kDot + figure.sweep;
  title += kDot + ModelText(figure.model);
  if (!figure.wavelength.empty() && !figure.distance.empty()) {
    title += kDot + FresnelText(first.wavelength, first.distance);
  }
  canvas.Ink(kInk);
  canvas.Text(kMargin, kTitleBaseline, title, 14, Canvas::Align::kLeft, false, true);
  canvas.Ink(kFaint);
  canvas.Text(kMargin, kSubtitleBaseline, ColourText(figure), 10.5, Canvas::Align::kLeft);
}

// Below the barrier of a single figure: how to read it.
void DrawNotes(Canvas& canvas, const Box& barrier, const Figure& figure) {
  std::vector<std::string> lines = {
      "Point (i, j) lies where the program draws it:",
      "column i to the right, row j down.",
      "",
      "λ and D are lengths in barrier cells. The Fresnel",
      "number 100/(λ·D) compares the square of the",
      "barrier's half-width, 10 cells, with λ·D: above 10",
      "near field, below 0.1 far field, intermediate",
      "between.",
  };
  if (figure.profile) {
    lines.insert(lines.end(),
                 {"", "The dashed line on the map is the profile below;",
                  "the classic picture's grey levels change at", "its dashed thresholds."});
  }
  canvas.Ink(kFaint);
  double y = barrier.Bottom() + kBelowAxes + 40;
  for (const std::string& line : lines) {
    canvas.Text(barrier.x - kAxisRoom + 6, y, line, 10.5, Canvas::Align::kLeft);
    y += 15;
  }
}

// Above the difference map: how to read the comparison.
void DrawCompareNotes(Canvas& canvas, const Box& difference, const Figure& figure) {
  std::vector<std::string> lines = {
      "A and B are computed with the same λ and D.",
      figure.contrast == Contrast::kShare ? "Each map shows its share of its own n²: the same"
                                          : "Both maps share one colour scale: the same",
      figure.contrast == Contrast::kShare ? "colour is the same share on both."
                                          : "colour is the same value on both.",
      "",
      "The difference A − B is taken in what the colour",
      "bar shows: red where A is the brighter, blue",
      "where B is, white where they agree.",
  };
  if (figure.profile) {
    lines.insert(lines.end(), {"", "The dashed lines on A and B are the profile below."});
  }
  canvas.Ink(kFaint);
  double y = kPanelsTop + 12;
  for (const std::string& line : lines) {
    canvas.Text(difference.x - kAxisRoom + 6, y, line, 10.5, Canvas::Align::kLeft);
    y += 15;
  }
}

void DrawCaption(Canvas& canvas, const Box& panel, const std::string& text, double size = 11) {
  canvas.Ink(kInk);
  canvas.Text(panel.x, panel.y - 8, text, size, Canvas::Align::kLeft);
}

void Draw(Canvas& canvas, const Figure& figure, const Layout& layout) {
  canvas.Ink({1, 1, 1});
  cairo_paint(canvas.get());
  DrawTitles(canvas, figure);

  std::vector<const std::vector<double>*> fields;
  for (const RunMap& run : figure.runs) fields.push_back(&run.field);
  const ColourScale scale = ScaleOf(figure.contrast, fields);
  const bool axes = figure.kind != Kind::kSweep;
  const std::string quantity = QuantityName(figure.model);

  for (std::size_t k = 0; k < figure.runs.size(); ++k) {
    const RunMap& run = figure.runs[k];
    const Box& map = layout.maps[k];
    DrawMap(canvas, map, run, scale, figure.colormap, axes);
    if (figure.kind == Kind::kSweep) {
      const std::string caption =
          SameBarrier(figure)
              ? run.caption + "  ·  F " + ShortNumber(FresnelNumber(run.wavelength, run.distance))
              : run.caption + ", n = " + std::to_string(run.open_cells);
      DrawCaption(canvas, k < layout.barriers.size() ? layout.barriers[k] : map, caption, 11);
      if (k < layout.barriers.size()) DrawBarrier(canvas, layout.barriers[k], run.barrier, false);
      if (run.open_cells == 0) {
        canvas.Ink({0.75, 0.75, 0.78});
        canvas.Text(map.x + map.width / 2, map.y + map.height / 2, "no open cell", 11,
                    Canvas::Align::kCentre, true);
      }
      continue;
    }
    const std::string letter = figure.kind == Kind::kCompare ? (k == 0 ? "A: " : "B: ") : "";
    DrawBarrier(canvas, layout.barriers[k], run.barrier, true);
    DrawCaption(canvas, layout.barriers[k],
                letter + "barrier " + run.name + ", " +
                    Plural(run.open_cells, "open cell", "open cells") + " (light)");
    DrawCaption(canvas, map, letter + quantity + " at the 100 × 100 screen points");
    if (figure.profile) MarkProfile(canvas, map, *figure.profile);
  }
  if (figure.kind == Kind::kSingle) DrawNotes(canvas, layout.barriers[0], figure);
  if (figure.kind == Kind::kCompare) DrawCompareNotes(canvas, *layout.difference, figure);
  DrawMapBar(canvas, layout.colour_bars[0], scale, figure.colormap, figure.model);
  if (layout.difference) {
    DrawDifference(canvas, *layout.difference, layout.colour_bars[1], figure.runs[0],
                   figure.runs[1], scale, figure.model);
    DrawCaption(canvas, *layout.difference, "difference A − B");
  }
  if (layout.profile) DrawProfile(canvas, *layout.profile, figure);
}

cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// A browser smooths an enlarged image unless told not to: the maps are squares.
std::string UnsmoothedImages(std::string svg) {
  const std::string tag = "<image ";
  const std::string with =
      "<image style=\"image-rendering:pixelated;image-rendering:crisp-edges\" ";
  for (std::size_t at = svg.find(tag); at != std::string::npos; at = svg.find(tag, at + 1)) {
    svg.replace(at, tag.size(), with);
    at += with.size() - 1;
  }
  return svg;
}

// The image as a PNG. Through libpng rather than cairo's own writer, for a
// fast compression level: a figure is mostly flat colour, which compresses
// well at any level, and the default level takes most of a figure's time.
std::string EncodePng(cairo_surface_t* image) {
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    throw std::runtime_error("out of memory");
  }
  std::vector<unsigned char> row(static_cast<std::size_t>(width) * 3);
  // libpng reports its errors by longjmp; nothing here needs unwinding.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("the PNG could not be encoded");
  }
  png_set_write_fn(
      png, &bytes,
      [](png_structp writer, png_bytep chunk, png_size_t length) {
        static_cast<std::string*>(png_get_io_ptr(writer))
            ->append(reinterpret_cast<const char*>(chunk), length);
      },
      nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    const auto* pixels =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < width; ++x) {
      const auto at = static_cast<std::size_t>(x) * 3;
      row[at] = static_cast<unsigned char>(pixels[x] >> 16);
      row[at + 1] = static_cast<unsigned char>(pixels[x] >> 8);
      row[at + 2] = static_cast<unsigned char>(pixels[x]);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return bytes;
}

// cairo and fontconfig keep their font caches for the life of the process;
// given back at its end, so that a leak checker sees only real leaks.
void ReleaseFontCaches() {
  cairo_debug_reset_static_data();
  FcFini();
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

}  // namespace

double Layout::PixelX(const Box& map, int i) const {
  return (map.x + (i - 0.5) * map.width / kPoints) * pixels_per_unit;
}

double Layout::PixelY(const Box& map, int j) const {
  return (map.y + (j - 0.5) * map.height / kPoints) * pixels_per_unit;
}

Shape ShapeOf(const Figure& figure) {
  Shape shape{figure.kind, figure.runs.size(), figure.profile.has_value(),
              false,       figure.format,      figure.width};
  if (figure.kind == Kind::kSweep) {
    for (const RunMap& run : figure.runs) {
      shape.panel_barriers |= !(run.barrier == figure.runs.front().barrier);
    }
  }
  return shape;
}

Layout PlanLayout(const Shape& shape) {
  Layout layout;
  double right = 0;
  double bottom = 0;
  if (shape.kind == Kind::kSweep) {
    constexpr double kMap = 190;
    constexpr double kThumb = 64;
    constexpr double kGap = 24;
    constexpr double kCaption = 22;
    const std::size_t runs = std::max<std::size_t>(shape.runs, 1);
    const auto columns = static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(runs))));
    const std::size_t rows = (runs + columns - 1) / columns;
    const double thumb = shape.panel_barriers ? kThumb + 8 : 0;
    for (std::size_t k = 0; k < shape.runs; ++k) {
      const double x = kMargin + static_cast<double>(k % columns) * (thumb + kMap + kGap);
      const std::size_t row = k / columns;
      const double y = kPanelsTop + static_cast<double>(row) * (kCaption + kMap + kGap);
      if (shape.panel_barriers) layout.barriers.push_back({x, y, kThumb, kThumb});
      layout.maps.push_back({x + thumb, y, kMap, kMap});
    }
    const double grid_right = kMargin + static_cast<double>(columns) * (thumb + kMap + kGap) - kGap;
    const double grid_bottom =
        kPanelsTop + static_cast<double>(rows) * (kCaption + kMap + kGap) - kGap - kCaption;
    const double bar_height = std::min(grid_bottom - kPanelsTop, 500.0);
    layout.colour_bars.push_back({grid_right + kBarGap + 8, kPanelsTop, kBarWidth, bar_height});
    right = layout.colour_bars.back().Right() + kBarLabels;
    bottom = grid_bottom + 14;
  } else if (shape.kind == Kind::kSingle) {
    constexpr double kBarrier = 250;
    constexpr double kMap = 500;
    const Box barrier{kMargin + kAxisRoom, kPanelsTop, kBarrier, kBarrier};
    const Box map{barrier.Right() + 44 + kAxisRoom, kPanelsTop, kMap, kMap};
    layout.barriers.push_back(barrier);
    layout.maps.push_back(map);
    layout.colour_bars.push_back({map.Right() + kBarGap, map.y, kBarWidth, kMap});
    right = layout.colour_bars.back().Right() + kBarLabels;
    bottom = map.Bottom() + kBelowAxes;
    if (shape.profile) {
      layout.profile = Box{map.x, bottom + kProfileGap, kMap, kProfileHeight};
      bottom = layout.profile->Bottom() + kBelowAxes;
    }
  } else {
    constexpr double kBarrier = 180;
    constexpr double kMap = 420;
    const double maps_top = kPanelsTop + kBarrier + kBelowAxes + 30;
    const Box map_a{kMargin + kAxisRoom, maps_top, kMap, kMap};
    const Box map_b{map_a.Right() + 24 + kAxisRoom, maps_top, kMap, kMap};
    layout.barriers.push_back({map_a.x, kPanelsTop, kBarrier, kBarrier});
    layout.barriers.push_back({map_b.x, kPanelsTop, kBarrier, kBarrier});
    layout.maps.push_back(map_a);
    layout.maps.push_back(map_b);
    layout.colour_bars.push_back({map_b.Right() + kBarGap, maps_top, kBarWidth, kMap});
    const Box difference{layout.colour_bars[0].Right() + kBarLabels + 20 + kAxisRoom, maps_top,
                         kMap, kMap};
    layout.difference = difference;
    layout.colour_bars.push_back({difference.Right() + kBarGap, maps_top, kBarWidth, kMap});
    right = layout.colour_bars.back().Right() + kBarLabels;
    bottom = map_a.Bottom() + kBelowAxes;
    if (shape.profile) {
      layout.profile = Box{map_a.x, bottom + kProfileGap, map_b.Right() - map_a.x, kProfileHeight};
      bottom = layout.profile->Bottom() + kBelowAxes;
    }
  }
  layout.width = std::ceil(right + 10);
  layout.height = std::ceil(bottom + kMargin / 2);
  if (shape.format == Format::kPng) {
    layout.pixels_per_unit = shape.width / layout.width;
    layout.pixel_width = shape.width;
    layout.pixel_height = static_cast<int>(std::lround(layout.height * layout.pixels_per_unit));
  } else {
    layout.pixel_width = static_cast<int>(layout.width);
    layout.pixel_height = static_cast<int>(layout.height);
  }
  return layout;
}

double ProfileTop(double largest_percent) {
  for (const double top : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
    if (largest_percent <= top * 0.95) return top;
  }
  return 100;
}

double FresnelNumber(double wavelength, double distance) {
  const double product = std::abs(wavelength * distance);
  if (product == 0) return INFINITY;
  return 100 / product;
}

std::string RegimeOf(double fresnel_number) {
  if (fresnel_number >= 10) return "near field";
  if (fresnel_number > 0.1) return "intermediate";
  return "far field";
}

std::string QuantityName(Model model) {
  return model == Model::kClassic ? "ScreenField" : "intensity";
}

std::string DrawFigure(const Figure& figure) {
  const std::size_t needed = figure.kind == Kind::kCompare ? 2 : 1;
  if (figure.runs.size() < needed || (figure.kind == Kind::kSingle && figure.runs.size() != 1) ||
      (figure.kind == Kind::kCompare && figure.runs.size() != 2) ||
      figure.runs.size() > static_cast<std::size_t>(kLargestSweep)) {
    throw std::invalid_argument("a figure's runs do not match its kind");
  }
  static const bool release_at_exit = std::atexit(ReleaseFontCaches) == 0;
  (void)release_at_exit;
  const Layout layout = PlanLayout(ShapeOf(figure));
  std::string bytes;
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
  switch (figure.format) {
    case Format::kPng:
      surface.reset(
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.pixel_width, layout.pixel_height));
      cairo_surface_set_device_scale(surface.get(), layout.pixels_per_unit, layout.pixels_per_unit);
      break;
    case Format::kSvg:
      surface.reset(
          cairo_svg_surface_create_for_stream(AppendBytes, &bytes, layout.width, layout.height));
      break;
    case Format::kPdf:
      surface.reset(
          cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, layout.width, layout.height));
      break;
  }
  {
    std::unique_ptr<cairo_t, ContextDeleter> cairo(cairo_create(surface.get()));
    Canvas canvas(cairo.get());
    Draw(canvas, figure, layout);
    if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error(cairo_status_to_string(cairo_status(cairo.get())));
    }
  }
  if (figure.format == Format::kPng) {
    cairo_surface_flush(surface.get());
    bytes = EncodePng(surface.get());
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  surface.reset();
  if (figure.format == Format::kSvg) bytes = UnsmoothedImages(std::move(bytes));
  return bytes;
}

}  // namespace tools::figure
