// The screen as a DEC sixel image: 16 colour registers, one per palette
// entry, and each pixel's palette index, exactly.
#pragma once

#include <string>

#include "platform/framebuffer/framebuffer.h"

namespace platform::terminal {

// The screen, each pixel drawn as scale x scale pixels, as one sixel image:
// register i holds palette entry i, in percent, as sixel colours are given.
// Every pixel is set, so nothing of what was under the image shows through.
std::string SixelImage(const Framebuffer& framebuffer, const Palette& palette, int scale);

// The same image's rows first_row to first_row + rows - 1 (counted in the
// image's pixels, after scaling; no more than it has) as an image of their
// own, with the same registers: what a frame sends where only those rows
// changed.
std::string SixelStrip(const Framebuffer& framebuffer, const Palette& palette, int scale,
                       int first_row, int rows);

}  // namespace platform::terminal
