/*
 * Draws filled rectangles, outlines and bitmap text into a buffer of palette indices. Outlines are
 * built from the clipped rectangle fill, while text sets single pixels. Colours pass through
 * PaletteIndex before they are stored, except in Clear, which stores its byte as given.
 */
#include "platform/framebuffer/framebuffer.h"

#include <algorithm>

namespace platform {

Framebuffer::Framebuffer(int width, int height)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)) {}

void Framebuffer::Clear(std::uint8_t colour) {
  std::fill(pixels_.begin(), pixels_.end(), colour);
}

void FillRect(Framebuffer& fb, int x1, int y1, int x2, int y2, int colour) {
  // Clip once, then fill whole row spans.
  const int left = std::max(std::min(x1, x2), 0);
  // Corners may come in either order and are inclusive: x from 5 to -3 fills columns 0 to 5, six
  // pixels.
  const int right = std::min(std::max(x1, x2), fb.width() - 1);
  const int top = std::max(std::min(y1, y2), 0);
  const int bottom = std::min(std::max(y1, y2), fb.height() - 1);
  const std::uint8_t index = PaletteIndex(colour);
  // Needed before the cast below, where a negative width would become a huge count; top > bottom
  // simply runs no rows.
  if (left > right) return;
  const auto span = static_cast<std::size_t>(right - left + 1);
  for (int y = top; y <= bottom; ++y) std::fill_n(fb.Row(y) + left, span, index);
}

void DrawRectOutline(Framebuffer& fb, int x1, int y1, int x2, int y2, int colour) {
  // Four one-pixel spans; shared corners are simply drawn twice.
  FillRect(fb, x1, y1, x2, y1, colour);
  FillRect(fb, x2, y1, x2, y2, colour);
  FillRect(fb, x1, y2, x2, y2, colour);
  FillRect(fb, x1, y1, x1, y2, colour);
}

void DrawText(Framebuffer& fb, const Font& font, int x, int y, std::string_view text, int colour) {
  const std::uint8_t index = PaletteIndex(colour);
  // 64-bit positions: a long text far to the right must not wrap around.
  long long cell_x = x;
  for (const char c : text) {
    if (cell_x >= fb.width()) break;
    // A cell partly off the left edge is still drawn: at -7 its last column shows, at -8 nothing
    // does.
    if (cell_x + kGlyphSize > 0) {
      const Glyph& glyph = font.glyphs[static_cast<unsigned char>(c)];
      for (int row = 0; row < kGlyphSize; ++row) {
        const long long py = static_cast<long long>(y) + row;
        if (py < 0 || py >= fb.height()) continue;
        for (int column = 0; column < kGlyphSize; ++column) {
          // The top bit is the leftmost pixel; clear bits leave the background as it was.
          if ((glyph[static_cast<std::size_t>(row)] & (0x80u >> column)) == 0) continue;
          fb.Set(static_cast<int>(cell_x + column), static_cast<int>(py), index);
        }
      }
    }
    cell_x += kGlyphSize;
  }
}

}  // namespace platform
