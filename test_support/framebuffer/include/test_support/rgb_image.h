// Pictures read back as RGB: PNG files, window dumps of xwd, and the
// framebuffer through its palette, with the comparison of a window against
// the screen it shows enlarged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framebuffer/framebuffer.h"

namespace test_support {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<platform::Rgb> pixels;  // row by row
  platform::Rgb At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Reads a PNG file (any colour type libpng can expand to RGB).
std::optional<RgbImage> ReadPng(const std::filesystem::path& path);

// Writes the image as an RGB PNG file (for a failing test to leave what it
// saw); false when it could not.
bool WritePng(const RgbImage& image, const std::filesystem::path& path);

// Parses a true-colour window dump of xwd (ZPixmap, 24 or 32 bits per pixel).
// When it is not one, says why in `problem` if given.
std::optional<RgbImage> ParseXwd(std::string_view bytes, std::string* problem = nullptr);

// The framebuffer in the palette's colours.
RgbImage ImageOf(const platform::Framebuffer& screen, const platform::Palette& palette);

// The largest whole factor by which `screen` fits into `window`; 0 if it
// does not fit at all.
int LargestWholeScale(const RgbImage& window, const RgbImage& screen);

// Checks every pixel of `window` against `screen` enlarged by `scale`,
// centred, black around it. "" when they agree; else where the first
// difference is and how many pixels differ.
std::string CompareScaled(const RgbImage& window, const RgbImage& screen, int scale);

}  // namespace test_support
