/*
 * Decodes a PNG file with libpng's simplified API into packed 0xRRGGBB pixels, the same form
 * ParseXwd gives, so saved pictures and screenshots can be compared directly.
 */
#include <png.h>

#include <cstdio>
#include <memory>

#include "x11_session.h"

namespace testing_support {

std::optional<RgbImage> ReadPng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Asking for RGB makes libpng convert grey, palette or 16-bit files, so the three bytes per
  // pixel read below hold whatever the file stores.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbImage rgb;
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  rgb.pixels.resize(static_cast<std::size_t>(rgb.width * rgb.height));
  for (std::size_t k = 0; k < rgb.pixels.size(); ++k) {
    rgb.pixels[k] = (std::uint32_t{bytes[3 * k]} << 16) | (std::uint32_t{bytes[3 * k + 1]} << 8) |
                    std::uint32_t{bytes[3 * k + 2]};
  }
  return rgb;
}

}  // namespace testing_support
