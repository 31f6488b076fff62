// A labelled figure of one or more runs: the barrier, the field as a colour
// map with axes from the optical axis and a colour bar, a profile along a
// line, a comparison of two barriers or a contact sheet of a series. Drawn
// with cairo into the bytes of a PNG, SVG or PDF file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/program_state.h"
#include "tools/figure/colours.h"
#include "tools/figure/options.h"

namespace tools::figure {

// One run: its barrier and its values, (i, j) at (i - 1) * 100 + (j - 1).
struct RunMap {
  std::string name;     // the barrier: a preset's name or the file's
  std::string caption;  // a sweep panel's label, e.g. "λ 3.5"
  state::ApertureGrid aperture;
  int open_cells = 0;
  double wavelength = 0;  // for its Fresnel number and far field
  double distance = 0;
  std::vector<double> field;
};

// What is drawn: the look its options ask for, the runs and the title's values.
struct Figure : Look {
  Kind kind = Kind::kSingle;
  // Single and compare: the values as typed, for the title; a sweep names
  // the value it varies in `sweep` and each panel's in its caption.
  std::string wavelength;
  std::string distance;
  SweepOver sweep_over = SweepOver::kWavelength;
  std::string sweep;         // e.g. "λ from 2 to 7 by 0.5"
  std::vector<RunMap> runs;  // 1 (single), 2 (compare) or up to 36 (sweep)
};

// Where things are, in the figure's units (points for SVG and PDF; a PNG
// has `pixels_per_unit` pixels to the unit), x right and y down.
struct Box {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double Right() const { return x + width; }
  double Bottom() const { return y + height; }
  bool Overlaps(const Box& other) const;
};

struct Layout {
  double width = 0;  // units
  double height = 0;
  double pixels_per_unit = 1;
  int pixel_width = 0;  // a PNG's size
  int pixel_height = 0;
  // The texts' scale as drawn: the asked font scale, or more where the page
  // is so wide (or a slide so tall) that the smallest text would fall below
  // kLeastTextShare of its width (kLeastSlideTextShare of its height).
  double font_scale = 1;
  double line_scale = 1;      // of lines and markers: a slide's grow with its text
  std::vector<Box> barriers;  // one per run shown with its barrier
  std::vector<Box> maps;      // one per run
  std::vector<Box> captions;  // the caption's room above each map, as `maps`
  std::optional<Box> difference;
  std::vector<Box> colour_bars;  // the maps' bar, then the difference's
  std::optional<Box> profile;    // the chart's plot area, its legend's rows above it
  int legend_rows = 1;
  Box header;  // the title and subtitle
  Box notes;   // the lines that define the figure's symbols

  // The centre of point (i, j)'s square on a map, in PNG pixels.
  double PixelX(const Box& map, int i) const;
  double PixelY(const Box& map, int j) const;
  // A text size of the figure (points at font scale 1), as drawn.
  double Text(double size) const { return size * font_scale; }
};

// What the layout depends on: the figure's shape, not its values.
struct Shape {
  Kind kind = Kind::kSingle;
  std::size_t runs = 1;
  bool profile = false;
  bool far_field = false;
  bool panel_apertures = false;  // a sweep of different barriers shows each
  Format format = Format::kPng;
  int width = kDefaultWidth;
  double font_scale = 1;
  PageKind page = PageKind::kPage;
  Model model = Model::kInstant;
  Weights weights = Weights::kNone;
  SweepOver sweep_over = SweepOver::kWavelength;
  // What the runs' values add to the notes: the slits' readouts and the
  // warnings where the model misleads, one paragraph each.
  std::vector<std::string> remarks{};
  int legend_rows = 1;  // of the profile's legend, three entries a row
};
Shape ShapeOf(const Figure& figure);
Layout PlanLayout(const Shape& shape);

// The notes below a figure, one paragraph each: what its symbols and
// coordinates are.
std::vector<std::string> NotesOf(const Shape& shape);

// The top of the profile chart's scale, in percent of n^2, for the largest
// value along the line: 100, or a round value above it when it is small.
double ProfileTop(double largest_percent);

// The Fresnel number and its regime as a title says them, e.g.
// "N_F 0.48 (Fresnel)", "N_F ∞ (geometrical optics)".
std::string FresnelText(const RunMap& run);

// The runs' own notes: the slits' readouts (single and compare figures) and
// the warnings of the field module where the model misleads (a sheet names
// the panels each kind of warning is for).
std::vector<std::string> RemarksOf(const Figure& figure);

// The quantity a model shows, e.g. "ScreenField", "intensity".
std::string QuantityName(Model model, Weights weights = Weights::kNone);

// The smallest text a figure sets, in points at font scale 1.
inline constexpr double kSmallestText = 10.5;
// The height of a line of the figures' font (DejaVu Sans), from its descent
// to its ascent, in ems: what a reader sees as the text's height.
inline constexpr double kTextHeight = 1.163;
// The smallest text's height at least this share of the page's width, so a
// sheet printed or shown whole stays readable; a slide's at least the second
// share of its height.
inline constexpr double kLeastTextShare = 0.016;
inline constexpr double kLeastSlideTextShare = 0.025;
inline constexpr double kSlideAspect = 16.0 / 9.0;
inline constexpr double kSlideWidth = 960;  // points: 13⅓ by 7½ inches

// The file's bytes. The runs must match the kind: 1, 2, or 1 to 36.
std::string DrawFigure(const Figure& figure);

}  // namespace tools::figure
