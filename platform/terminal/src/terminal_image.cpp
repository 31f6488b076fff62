#include "platform/terminal/terminal_image.h"

#include <algorithm>

#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_sixel.h"
#include "terminal_escapes.h"

namespace platform::terminal {

std::string ImagePicture::Frame(const Framebuffer& framebuffer, const Palette& palette, int scale,
                                int cell_height, bool changed) {
  std::string out;
  const bool new_size = scale != scale_ || cell_height != cell_height_;
  if (shown() && !changed && !new_size) return out;
  if (!shown() && !changed && drawn_once_) return out;  // left, and nothing new since
  if (shown() && new_size) out += Erase();
  const bool whole =
      !shown() || palette != sent_palette_ || sent_.size() != framebuffer.pixels().size();
  if (!shown()) {
    scale_ = scale;
    cell_height_ = cell_height;
    // The image's rows and one below it for the cursor: a terminal that
    // moves the cursor past an image's last row (xterm does) must not
    // scroll the screen with every frame.
    const int height = framebuffer.height() * scale;
    rows_ = std::max(1, (height + cell_height - 1) / cell_height) + 1;
    // Room for the picture from the cursor's line down; the terminal
    // scrolls as much as it must.
    out += '\r';
    out.append(static_cast<std::size_t>(rows_ - 1), '\n');
    out += kSaveCursor;
    out += kHideCursor;
    Begin(rows_ - 1, false);
    drawn_once_ = true;
  }
  // A frame sends only the character rows that changed since the last one
  // (the progress of the field is a few rows at a time).
  int first_row = 0;
  int last_row = framebuffer.height() - 1;
  if (!whole) {
    const auto width = static_cast<std::size_t>(framebuffer.width());
    const auto same = [&](int y) {
      return std::equal(framebuffer.Row(y), framebuffer.Row(y) + width,
                        sent_.data() + static_cast<std::size_t>(y) * width);
    };
    while (first_row <= last_row && same(first_row)) ++first_row;
    if (first_row > last_row) return out;
    while (same(last_row)) --last_row;
  }
  sent_.assign(framebuffer.pixels().begin(), framebuffer.pixels().end());
  sent_palette_ = palette;
  // The changed rows widened to whole character rows, in the image's pixels.
  const int top_cell = first_row * scale_ / cell_height_;
  const int top = top_cell * cell_height_;
  const int bottom =
      std::min(((last_row + 1) * scale_ + cell_height_ - 1) / cell_height_ * cell_height_,
               framebuffer.height() * scale_);
  if (kind_ == Graphics::kKitty) {
    // One image per character row, each on its own row: those the changed
    // rows cross sent again, each replacing the one shown by its id.
    for (int cell = top_cell; cell * cell_height_ < bottom; ++cell) {
      out += kRestoreCursor;
      AppendCsi(out, rows_ - 1 - cell, 'A');
      out += '\r';
      out += KittyStrip(framebuffer, palette, scale_, cell * cell_height_, cell_height_,
                        StripId(cell));
    }
  } else {
    // The cursor to the first of those rows, at the image's left edge.
    out += kRestoreCursor;
    AppendCsi(out, rows_ - 1 - top_cell, 'A');
    out += '\r';
    out += SixelStrip(framebuffer, palette, scale_, top, bottom - top);
  }
  // Wherever the image left the cursor.
  out += kRestoreCursor;
  return out;
}

void ImagePicture::AppendErased(std::string& out) const {
  if (kind_ != Graphics::kKitty) return;
  for (int cell = 0; cell < rows_ - 1; ++cell) out += KittyDelete(StripId(cell));
}

}  // namespace platform::terminal
