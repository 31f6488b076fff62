// Screens saved as PNG images (libpng).
#pragma once

#include <string>

#include "platform/framebuffer/framebuffer.h"

namespace platform {

// The framebuffer as the bytes of an indexed-colour PNG with the given
// palette, each pixel as a scale x scale square. Returns 0, or an errno
// value: EINVAL for an empty framebuffer or a scale outside 1..16, ENOMEM.
int EncodePng(const Framebuffer& screen, const Palette& palette, int scale,
              std::string& bytes) noexcept;

// The same written to path as an output file (platform/framebuffer/output_file.h): an
// existing file is replaced only once the whole picture is written. Returns
// 0, or an errno value: EncodePng's, or the error of checking or writing
// the file. Never throws.
int WritePng(const Framebuffer& screen, const Palette& palette, const std::string& path,
             int scale) noexcept;

}  // namespace platform
