// The screen as an image of the kitty graphics protocol: its pixels in the
// palette's exact colours, as the indexed PNG the framebuffer module writes (a
// third of the size of RGB compressed with zlib, in the same time).
#pragma once

#include <cstdint>
#include <string>

#include "platform/framebuffer/framebuffer.h"

namespace platform::terminal {

// The screen, each pixel drawn as scale x scale pixels (1 to 16), as the
// commands that send image `id` and place it at the cursor: a PNG (f=100),
// sent in pieces of 4096 base64 characters. The cursor stays where it is
// (C=1) and the terminal sends no answer (q=2), so nothing reaches the
// keyboard. Sending the same id again replaces the image where it is shown.
std::string KittyImage(const Framebuffer& framebuffer, const Palette& palette, int scale,
                       std::uint32_t id);

// The same image's rows first_row to first_row + rows - 1 (counted in the
// image's pixels, after scaling; no more than it has) as image `id` of its
// own: a picture made of strips, one per character row, sends again only
// the strips that changed.
std::string KittyStrip(const Framebuffer& framebuffer, const Palette& palette, int scale,
                       int first_row, int rows, std::uint32_t id);

// The command that takes image `id` off the screen and frees its data.
std::string KittyDelete(std::uint32_t id);

}  // namespace platform::terminal
