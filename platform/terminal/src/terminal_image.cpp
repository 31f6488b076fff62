#include "platform/terminal/terminal_image.h"

#include <algorithm>

#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_sixel.h"
#include "terminal_escapes.h"

namespace platform::terminal {

std::string ImagePicture::Frame(const Framebuffer& screen, const Palette& palette, int scale,
                                int cell_height, bool changed) {
  std::string out;
  const bool new_size = scale != scale_ || cell_height != cell_height_;
  if (shown_ && !changed && !new_size) return out;
  if (!shown_ && !changed && drawn_once_) return out;  // left, and nothing new since
  if (shown_ && new_size) out += Erase();
  if (!shown_) {
    scale_ = scale;
    cell_height_ = cell_height;
    // The image's rows and one below it for the cursor: a terminal that
    // moves the cursor past an image's last row (xterm does) must not
    // scroll the screen with every frame.
    const int height = screen.height() * scale;
    rows_ = std::max(1, (height + cell_height - 1) / cell_height) + 1;
    // Room for the picture from the cursor's line down; the terminal
    // scrolls as much as it must.
    out += '\r';
    out.append(static_cast<std::size_t>(rows_ - 1), '\n');
    out += kSaveCursor;
    out += kHideCursor;
    shown_ = true;
    drawn_once_ = true;
  }
  // The image's top-left corner at the first row's first cell.
  out += kRestoreCursor;
  if (rows_ > 1) AppendCsi(out, rows_ - 1, 'A');
  out += '\r';
  if (kind_ == Graphics::kKitty) {
    out += KittyImage(screen, palette, screen.width(), screen.height(), scale_, kitty_id_);
  } else {
    out += SixelImage(screen, palette, screen.width(), screen.height(), scale_);
  }
  // Wherever the image left the cursor.
  out += kRestoreCursor;
  return out;
}

std::string ImagePicture::Erase() {
  if (!shown_) return {};
  shown_ = false;
  std::string out;
  out += kRestoreCursor;
  if (rows_ > 1) AppendCsi(out, rows_ - 1, 'A');
  out += '\r';
  out += kEraseBelow;
  if (kind_ == Graphics::kKitty) out += KittyDelete(kitty_id_);
  return out;
}

std::string ImagePicture::Leave() {
  if (!shown_) return {};
  shown_ = false;
  std::string out;
  // The row below the image is the line below the picture.
  out += kRestoreCursor;
  out += kResetColours;
  out += '\r';
  out += kShowCursor;
  return out;
}

}  // namespace platform::terminal
