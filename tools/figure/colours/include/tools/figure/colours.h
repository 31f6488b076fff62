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

// How field values become places on a colour map. For `share` a value is
// 100 * field / n^2 of its own barrier; the others use the range of every
// map of the figure together, so maps drawn side by side compare.
struct ColourScale {
  Contrast contrast = Contrast::kAuto;
  double low = 0;   // the smallest field of the maps
  double high = 0;  // the largest

  // The place of one field value, 0 to 1.
  double Position(double field, int open_cells) const;
  // What the colour bar shows for a field value: percent of n^2 for share,
  // the field for auto, its square root for sqrt, its decimal logarithm
  // (floored) for log. The difference map shows the difference of these.
  double Shown(double field, int open_cells) const;

  struct Tick {
    double position;  // 0 to 1 along the bar
    std::string label;
  };
  std::vector<Tick> Ticks() const;
  // The bar's caption, e.g. "% of n²".
  std::string Caption(const std::string& quantity) const;
  // What the difference map's values are, e.g. "√A − √B".
  std::string DifferenceCaption(const std::string& quantity) const;
};

// Round ticks over -largest..largest at 0 to 1 along a bar, 0 in the middle.
std::vector<ColourScale::Tick> SymmetricTicks(double largest);

// The scale of a set of fields (each 10,000 values).
ColourScale ScaleOf(Contrast contrast, std::span<const std::vector<double>* const> fields);

// A number for a label: up to 4 significant digits (3 with a power of ten),
// no trailing zeros;
// "∞" or "−∞" for an infinite one, "–" for NaN.
std::string ShortNumber(double value);

}  // namespace tools::figure
