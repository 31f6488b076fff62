// A labelled figure of one or more runs: the barrier, the field as a colour
// map with axes and a colour bar, a profile along a line, a comparison of
// two barriers or a contact sheet of a series. Drawn with cairo into the
// bytes of a PNG, SVG or PDF file.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "state/program_state.h"
#include "tools/figure/colours.h"

namespace tools::figure {

enum class Format { kPng, kSvg, kPdf };
enum class Model { kClassic, kIntensity };
enum class Kind {
  kSingle,   // one barrier and its map
  kCompare,  // two barriers, their maps on one scale and their difference
  kSweep,    // one small map per run on one scale
};

inline constexpr int kDefaultWidth = 1600;
inline constexpr int kLargestSweep = 36;

// One run: its barrier and its values, (i, j) at (i - 1) * 100 + (j - 1).
struct RunMap {
  std::string name;     // the barrier: a preset's name or the file's
  std::string caption;  // a sweep panel's label, e.g. "λ 3.5"
  state::ApertureGrid barrier;
  int open_cells = 0;
  double wavelength = 0;  // for its Fresnel number
  double distance = 0;
  std::vector<double> field;
};

struct Profile {
  enum class Line { kRow, kColumn } line = Line::kRow;
  int index = 1;  // the row j or the column i, 1 to 100
};

struct Figure {
  Kind kind = Kind::kSingle;
  Format format = Format::kPng;
  int width = kDefaultWidth;  // PNG pixels
  Colormap colormap = Colormap::kGrey;
  Contrast contrast = Contrast::kAuto;
  Model model = Model::kClassic;
  // Single and compare: the values as typed, for the title; a sweep names
  // the value it varies in `sweep` and each panel's in its caption.
  std::string wavelength;
  std::string distance;
  std::string sweep;               // e.g. "λ from 2 to 7 by 0.5"
  std::vector<RunMap> runs;        // 1 (single), 2 (compare) or up to 36 (sweep)
  std::optional<Profile> profile;  // single and compare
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
};

struct Layout {
  double width = 0;  // units
  double height = 0;
  double pixels_per_unit = 1;
  int pixel_width = 0;  // a PNG's size
  int pixel_height = 0;
  std::vector<Box> barriers;  // one per run shown with its barrier
  std::vector<Box> maps;      // one per run
  std::optional<Box> difference;
  std::vector<Box> colour_bars;  // the maps' bar, then the difference's
  std::optional<Box> profile;    // the chart's plot area

  // The centre of point (i, j)'s square on a map, in PNG pixels.
  double PixelX(const Box& map, int i) const;
  double PixelY(const Box& map, int j) const;
};

// What the layout depends on: the figure's shape, not its values.
struct Shape {
  Kind kind = Kind::kSingle;
  std::size_t runs = 1;
  bool profile = false;
  bool panel_barriers = false;  // a sweep of different barriers shows each
  Format format = Format::kPng;
  int width = kDefaultWidth;
};
Shape ShapeOf(const Figure& figure);
Layout PlanLayout(const Shape& shape);

// The top of the profile chart's scale, in percent of n^2, for the largest
// value along the line: 100, or a round value above it when it is small.
double ProfileTop(double largest_percent);

// The Fresnel number of the barrier's half-width of 10 cells, 100 / |λ D|
// (infinite for D 0), and the word for its regime.
double FresnelNumber(double wavelength, double distance);
std::string RegimeOf(double fresnel_number);

// The quantity the classic model or the intensity model shows.
std::string QuantityName(Model model);

// The file's bytes. The runs must match the kind: 1, 2, or 1 to 36.
std::string DrawFigure(const Figure& figure);

}  // namespace tools::figure
