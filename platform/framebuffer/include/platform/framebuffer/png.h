// Framebuffers saved as PNG images (libpng).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/framebuffer/framebuffer.h"

namespace platform {

// What a screen's PNG is for, which decides how hard it is compressed.
enum class PngUse {
  kFile,      // a file (--png, PrtScr): written once, the fastest compression
  kTerminal,  // a terminal's image, sent for every frame: fewer bytes to carry
};

// The framebuffer as the bytes of an indexed-colour PNG with the given
// palette, each pixel as a scale x scale square. The indices must be
// 0..15: they are written as they are. Returns 0, or an errno value:
// EINVAL for an empty framebuffer or a scale outside 1..16, ENOMEM.
int EncodePng(const Framebuffer& framebuffer, const Palette& palette, int scale, std::string& bytes,
              PngUse use = PngUse::kFile) noexcept;

// An RGB picture, `width` x `height` pixels of three bytes each, row by
// row from the top, as the bytes of a PNG. The fastest compression: such
// pictures (figures) are mostly flat colour and compress well at any
// level, which the default level spends most of the time on. Returns 0, or
// EINVAL (sizes that do not match) or ENOMEM.
int EncodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb,
                 std::string& bytes) noexcept;

// The same written to path as an output file (platform/files/output_file.h): an
// existing file is replaced only once the whole picture is written. Returns
// 0, or an errno value: EncodePng's, or the error of checking or writing
// the file. Never throws.
int WritePng(const Framebuffer& framebuffer, const Palette& palette, const std::string& path,
             int scale) noexcept;

}  // namespace platform
