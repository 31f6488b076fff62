// The colours of a figure's maps: the colour maps a user picks, the scale
// that turns a field value into a place on a map, and the diverging map of a
// difference.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tools/figure/options.h"

namespace tools::figure {

struct Rgb8 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb8&, const Rgb8&) = default;
};

inline constexpr int kColourSteps = 256;

// The entry of a place t from 0 to 1 (clamped): round(255 t).
int ColourIndex(double t);
Rgb8 ColourAtIndex(Colormap map, int index);
Rgb8 ColourOf(Colormap map, double t);

// A difference d from -1 to 1 (clamped): blue below 0, near white at 0, red
// above (ColorBrewer's RdBu, reversed), interpolated between its 11 colours.
Rgb8 DivergingColourOf(double d);

// The smallest value the log contrast tells apart, as a share of the largest.
inline constexpr double kLogFloor = 1e-6;

// A field value in percent of n^2, the largest a barrier of n open cells
// gives (0 with none): the one unit of the colour bars and the profiles.
double PercentOfMost(double field, int open_cells);

// How field values become places on a colour map, each in % of its own
// barrier's n^2. `share` spans 0 to 100; the others the range of every map
// of the figure together, so maps drawn side by side compare.
struct ColourScale {
  Contrast contrast = Contrast::kAuto;
  double low = 0;   // the smallest value of the maps, % of n^2
  double high = 0;  // the largest

  // The place of one field value, 0 to 1.
  double Position(double field, int open_cells) const;
  // What the colour bar shows for a field value: percent of n^2 for share
  // and auto, its square root for sqrt, its decimal logarithm (floored) for
  // log. The difference map shows the difference of these.
  double Shown(double field, int open_cells) const;

  struct Tick {
    double position;  // 0 to 1 along the bar
    std::string label;
  };
  std::vector<Tick> Ticks() const;
  // The bar's caption, e.g. "intensity, % of n²".
  std::string Caption(const std::string& quantity) const;
  // What the difference map's values are, e.g. "√A − √B".
  std::string DifferenceCaption(const std::string& quantity) const;
};

// Round ticks over -largest..largest at 0 to 1 along a bar, 0 in the middle.
std::vector<ColourScale::Tick> SymmetricTicks(double largest);

// The scale of a set of fields (each 10,000 values), each of a barrier of
// `open_cells[k]` open cells.
ColourScale ScaleOf(Contrast contrast, std::span<const std::vector<double>* const> fields,
                    std::span<const int> open_cells);

// A number for a label: up to 4 significant digits (3 with a power of ten),
// no trailing zeros;
// "∞" or "−∞" for an infinite one, "–" for NaN.
std::string ShortNumber(double value);

// A number with three significant digits, trailing zeros kept (0.480, 20.0,
// 1.23·10⁴), so that numbers of one kind read alike; "∞" for an infinite one.
std::string ThreeDigits(double value);

}  // namespace tools::figure
