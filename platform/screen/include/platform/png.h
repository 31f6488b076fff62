// Screens saved as PNG images (libpng).
#pragma once

#include <string>

#include "platform/framebuffer.h"

namespace platform {

// Writes the framebuffer as an indexed-colour PNG with the given palette,
// each pixel as a scale x scale square. Returns 0, or an errno value: EINVAL
// for an empty framebuffer or a scale outside 1..16, the error of opening or
// writing the file, EIO when the encoder fails. Never throws; a failed write
// leaves no file behind.
int WritePng(const Framebuffer& screen, const Palette& palette, const std::string& path,
             int scale) noexcept;

}  // namespace platform
