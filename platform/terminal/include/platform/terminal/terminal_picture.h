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
#include "platform/terminal/terminal_colours.h"
#include "platform/terminal/terminal_resample.h"
#include "platform/terminal/terminal_shown_picture.h"

namespace platform::terminal {

// The picture on a terminal, and what the terminal shows of it. Frame gives
// the bytes that make the terminal show the screen: the first frame makes
// room below the cursor and draws every row; later frames redraw only rows
// that changed, a new terminal size draws the picture afresh in its place.
// Between frames the cursor rests at the start of the picture's last row.
class Picture final : public ShownPicture {
 public:
  // Shows the top-left area_width x area_height pixels of the screen (or as
  // much of them as the screen has): the part the caller draws on.
  Picture(ColourMode mode, int area_width, int area_height)
      : mode_(mode), area_width_(area_width), area_height_(area_height) {}

  // changed: the screen was drawn on since the last frame. Without a change
  // and at the same terminal size there is nothing to write.
  std::string Frame(const Framebuffer& framebuffer, const Palette& palette, int columns, int rows,
                    bool changed);
  const Layout& layout() const { return layout_; }

 private:
  // One character row as colour codes: top and bottom pixel of each cell.
  using Row = std::vector<std::uint32_t>;
  // The steps of a frame: room for a new picture (or a new size), the source
  // rows drawn on since the last frame, one character row's colour codes, the
  // span of a row that differs from what is shown, the cursor to a cell.
  void StartPicture(std::string& out, const Framebuffer& framebuffer, int columns, int rows);
  std::vector<bool> TakeChangedSourceRows(const Framebuffer& framebuffer, const Palette& palette);
  void ColourRow(const Framebuffer& framebuffer, const Palette& palette, const Resampler& resampler,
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
