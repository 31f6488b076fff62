// The screen's drawn area resampled to the size a terminal can show of it.
#pragma once

#include <array>
#include <vector>

#include "platform/framebuffer/framebuffer.h"

namespace platform::terminal {

// How the source area lands on the terminal: width x height pixels, two
// pixel rows per character row. Pixel for pixel when it fits, otherwise
// scaled down, keeping its shape, to fit columns x rows.
struct Layout {
  int source_width = 0;
  int source_height = 0;
  int width = 0;
  int height = 0;
  int rows() const { return (height + 1) / 2; }
  friend bool operator==(const Layout&, const Layout&) = default;
};
Layout FitLayout(int source_width, int source_height, int columns, int rows);

// The top-left source_width x source_height pixels of the screen resampled
// to the layout's size. Each pixel is the area-weighted mean of the source
// pixels it covers, taken in linear light, so a dithered block shows as the
// grey the eye sees in it; where all covered pixels have one colour, it is
// exactly that colour.
std::vector<Rgb> Resample(const Framebuffer& screen, const Palette& palette, const Layout& layout);

// The same one row at a time, for a layout and palette fixed in advance.
class Resampler {
 public:
  Resampler(const Layout& layout, const Palette& palette);
  // Writes layout.width pixels of target row y.
  void Row(const Framebuffer& screen, int y, Rgb* out) const;
  // The source rows that target row y reads.
  int FirstSourceRow(int y) const;
  int LastSourceRow(int y) const;

  // The source pixels one target pixel covers along one axis, with the
  // length of each overlap in 1/target_size of a source pixel.
  struct Cover {
    int first = 0;
    std::vector<int> lengths;
  };

 private:
  Layout layout_;
  Palette palette_;
  bool exact_;
  std::vector<Cover> across_;
  std::vector<Cover> down_;
  double area_;
  std::array<std::array<float, 3>, kPaletteSize> light_{};
};

}  // namespace platform::terminal
