// The picture on a terminal that draws images: the whole screen as one
// sixel or kitty image below the cursor, at a whole scale, in the palette's
// colours. Pure rendering, framebuffer in and bytes out, as the half-block
// picture; between frames the cursor rests, saved and hidden, at the start
// of the row below the image, which the picture holds for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/framebuffer/framebuffer.h"
#include "platform/terminal/terminal_query.h"
#include "platform/terminal/terminal_shown_picture.h"

namespace platform::terminal {

class ImagePicture final : public ShownPicture {
 public:
  // kind: kSixel or kKitty; kitty_id names the image for the kitty protocol,
  // its character rows kitty_id, kitty_id + 1, ... (a later run in the same
  // terminal must choose another).
  ImagePicture(Graphics kind, std::uint32_t kitty_id) : kind_(kind), kitty_id_(kitty_id) {}

  // The bytes that show the screen at `scale` on cells cell_height pixels
  // high. The first frame makes room below the cursor; a new scale or cell
  // size takes the old picture away and draws afresh in its place; otherwise
  // the image is sent again only when the screen changed, as the character
  // rows that changed: a sixel image of those rows, or the kitty images of
  // those rows (a kitty picture is one image per character row).
  std::string Frame(const Framebuffer& framebuffer, const Palette& palette, int scale,
                    int cell_height, bool changed);
  // The character rows the picture covers: the image's and the one below.
  int rows() const { return rows_; }

 private:
  // A kitty picture's images freed with it.
  void AppendErased(std::string& out) const override;
  std::uint32_t StripId(int cell) const { return kitty_id_ + static_cast<std::uint32_t>(cell); }

  Graphics kind_;
  std::uint32_t kitty_id_;
  bool drawn_once_ = false;
  int scale_ = 0;
  int cell_height_ = 0;
  int rows_ = 0;
  // The screen as last sent.
  std::vector<std::uint8_t> sent_;
  Palette sent_palette_{};
};

}  // namespace platform::terminal
