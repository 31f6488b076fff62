// The terminal as a display: an area of the screen drawn with half-block
// characters, each character cell showing two pixels, one above the other.
// Pure rendering, framebuffer in and bytes out; the terminal presenter writes
// the bytes and asks the terminal for its size.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/framebuffer/framebuffer.h"

namespace platform::terminal {

// What the terminal can show: 24-bit colour, the 256 colours of xterm, or
// the 16 ANSI colours.
enum class ColourMode { kTrueColour, k256, k16 };

// From the COLORTERM and TERM the terminal announces (either may be null).
ColourMode ColourModeFor(const char* colorterm, const char* term);

// The xterm colour (16..255: the 6x6x6 cube and the grey ramp) nearest to
// rgb; the terminal's own first 16 colours vary too much to be used here.
int Nearest256(Rgb rgb);
// The ANSI colour (0..7 normal, 8..15 bright) nearest to rgb.
int Nearest16(Rgb rgb);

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

// The picture on a terminal, and what the terminal shows of it. Frame gives
// the bytes that make the terminal show the screen: the first frame makes
// room below the cursor and draws every row; later frames redraw only rows
// that changed, a new terminal size draws the picture afresh in its place.
// Between frames the cursor rests at the start of the picture's last row.
class Picture {
 public:
  // Shows the top-left area_width x area_height pixels of the screen (or as
  // much of them as the screen has): the part the caller draws on.
  Picture(ColourMode mode, int area_width, int area_height)
      : mode_(mode), area_width_(area_width), area_height_(area_height) {}

  // changed: the screen was drawn on since the last frame. Without a change
  // and at the same terminal size there is nothing to write.
  std::string Frame(const Framebuffer& screen, const Palette& palette, int columns, int rows,
                    bool changed);
  // The cursor to the line below the picture, colours reset, cursor shown.
  // The next frame then starts a new picture there.
  std::string Leave();
  // The terminal was given back by other means: forget where the picture is.
  void Forget() { shown_ = false; }
  bool shown() const { return shown_; }
  const Layout& layout() const { return layout_; }

 private:
  // One character row as colour codes: top and bottom pixel of each cell.
  using Row = std::vector<std::uint32_t>;
  // The steps of a frame: room for a new picture (or a new size), the source
  // rows drawn on since the last frame, one character row's colour codes, the
  // span of a row that differs from what is shown, the cursor to a cell.
  void StartPicture(std::string& out, const Framebuffer& screen, int columns, int rows);
  std::vector<bool> TakeChangedSourceRows(const Framebuffer& screen, const Palette& palette);
  void ColourRow(const Framebuffer& screen, const Palette& palette, const Resampler& resampler,
                 int r, Row& row) const;
  static bool ChangedSpan(const Row& shown, const Row& row, int& first, int& last);
  static void MoveCursor(std::string& out, int from_row, int to_row, int column);
  std::uint32_t Code(Rgb rgb) const;
  void AppendSpan(std::string& out, const Row& row, int first, int last) const;
  void AppendColours(std::string& out, std::uint32_t fg, std::uint32_t bg, bool set_fg,
                     bool set_bg) const;

  ColourMode mode_;
  int area_width_;
  int area_height_;
  bool shown_ = false;
  Layout layout_;
  int columns_ = 0;
  int rows_ = 0;
  std::vector<Row> rows_shown_;
  // The source area as last shown, to find the rows drawn on since.
  std::vector<std::uint8_t> last_source_;
  Palette last_palette_{};
  static constexpr int kCodeCacheBits = 10;
  struct CodeCacheEntry {
    std::uint32_t key = 0;  // 0: empty; otherwise 1 << 24 | RGB
    std::uint32_t code = 0;
  };
  mutable std::array<CodeCacheEntry, 1u << kCodeCacheBits> code_cache_{};
};

}  // namespace platform::terminal
