// The terminal's image streams read back, independently of the code that
// writes them: a DEC sixel image to palette register indices, kitty graphics
// commands to RGB pixels.
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "test_support/rgb_image.h"

namespace test_support {

struct SixelPicture {
  int width = 0;  // from the raster attributes
  int height = 0;
  std::vector<int> registers;  // per pixel, row by row; -1 where nothing was drawn
  // The colour registers defined, as RGB in percent.
  std::map<int, std::array<int, 3>> colours;
  int At(int x, int y) const {
    return registers[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                     static_cast<std::size_t>(x)];
  }
};

// Decodes one sixel image (DCS ... q ... ST); nothing, and why in `problem`,
// when the stream is not a well-formed image inside its raster size.
std::optional<SixelPicture> DecodeSixel(std::string_view stream, std::string* problem = nullptr);

struct KittyPicture {
  std::map<std::string, std::string> keys;  // of the first command
  RgbImage image;
};

// Decodes kitty graphics commands (APC G ... ST) that send one image in
// pieces, as a PNG (f=100) or as RGB compressed with zlib (f=24, o=z): the
// base64 joined, decoded, read as RGB.
std::optional<KittyPicture> DecodeKitty(std::string_view stream, std::string* problem = nullptr);

}  // namespace test_support
