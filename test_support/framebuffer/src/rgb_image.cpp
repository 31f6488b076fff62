/*
 * Brings PNG files, xwd dumps and framebuffers to one form, RGB pixels row by row, so that
 * pictures from different sources can be compared with plain equality. A typical check parses a
 * window dump, converts the framebuffer with ImageOf, takes the factor from LargestWholeScale and
 * hands all three to CompareScaled. Unreadable input gives an empty optional, while a mismatch is
 * described in text whose emptiness means agreement.
 */
#include "test_support/rgb_image.h"

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framebuffer/png.h"

namespace test_support {

namespace {

// `field` counts 32-bit words, not bytes: field 11 starts at byte 44. There is no bounds check
// here, so the caller must have made sure that the word exists.
std::uint32_t BigEndian32(std::string_view bytes, std::size_t field) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + field * 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The distance that brings a masked channel down to bit 0: 16 for 0xFF0000. The test for zero is
// what ends the loop on an empty mask, which gives 0.
int LowestBit(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1U) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

std::optional<RgbImage> NotAnXwd(std::string* problem, const char* why) {
  if (problem != nullptr) *problem = why;
  return std::nullopt;
}

}  // namespace

bool WritePng(const RgbImage& image, const std::filesystem::path& path) {
  std::vector<std::uint8_t> rgb;
  rgb.reserve(image.pixels.size() * 3);
  for (const platform::Rgb& pixel : image.pixels) {
    rgb.push_back(pixel.r);
    rgb.push_back(pixel.g);
    rgb.push_back(pixel.b);
  }
  std::string bytes;
  if (platform::EncodeRgbPng(image.width, image.height, rgb, bytes) != 0) return false;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the state is read, because a failure to write buffered bytes may only show when
  // they are flushed.
  out.close();
  return !out.fail();
}

std::optional<RgbImage> ReadPng(const std::filesystem::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  // Set between the two read calls: the first fills in the file's own format, and both the buffer
  // size and the conversion done by the second depend on this one.
  image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> bytes(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, bytes.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  RgbImage rgb;
  rgb.width = static_cast<int>(image.width);
  rgb.height = static_cast<int>(image.height);
  rgb.pixels.resize(std::size_t{image.width} * image.height);
  for (std::size_t k = 0; k < rgb.pixels.size(); ++k) {
    rgb.pixels[k] = {bytes[3 * k], bytes[3 * k + 1], bytes[3 * k + 2]};
  }
  return rgb;
}

std::optional<RgbImage> ParseXwd(std::string_view bytes, std::string* problem) {
  // 100 bytes hold fields 0 to 24, which covers each header field read below.
  if (bytes.size() < 100) return NotAnXwd(problem, "short file");
  const std::uint32_t header_size = BigEndian32(bytes, 0);
  const std::uint32_t version = BigEndian32(bytes, 1);
  const std::uint32_t format = BigEndian32(bytes, 2);
  const std::uint32_t width = BigEndian32(bytes, 4);
  const std::uint32_t height = BigEndian32(bytes, 5);
  const std::uint32_t byte_order = BigEndian32(bytes, 7);
  const std::uint32_t bits_per_pixel = BigEndian32(bytes, 11);
  const std::uint32_t bytes_per_line = BigEndian32(bytes, 12);
  const std::uint32_t masks[3] = {BigEndian32(bytes, 14), BigEndian32(bytes, 15),
                                  BigEndian32(bytes, 16)};
  const std::uint32_t colours = BigEndian32(bytes, 19);
  if (version != 7 || format != 2) return NotAnXwd(problem, "not an xwd ZPixmap");
  if (bits_per_pixel != 32 && bits_per_pixel != 24) return NotAnXwd(problem, "not true colour");
  const std::size_t pixel_bytes = bits_per_pixel / 8;
  // Lines may be longer than their pixels need, as with 5 pixels of 3 bytes padded from 15 to 16,
  // but never shorter.
  if (std::size_t{bytes_per_line} < pixel_bytes * width) return NotAnXwd(problem, "short lines");
  // The pixels come after the header and a colour table of 12 bytes an entry: a header of 107
  // bytes with 256 colours puts them at 107 + 3072 = 3179.
  const std::size_t data = std::size_t{header_size} + std::size_t{colours} * 12;
  if (bytes.size() < data + std::size_t{bytes_per_line} * height) {
    return NotAnXwd(problem, "truncated pixels");
  }
  RgbImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(std::size_t{width} * height);
  const auto* base = reinterpret_cast<const unsigned char*>(bytes.data()) + data;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const unsigned char* p = base + std::size_t{y} * bytes_per_line + x * pixel_bytes;
      // Rebuilds the pixel as a number whatever the byte order, since the masks apply to the
      // number. Bytes 11 22 33 00 (hex) in order 0 give 0x00332211, from which a red mask of
      // 0xFF0000 takes 0x33.
      std::uint32_t value = 0;
      for (std::size_t k = 0; k < pixel_bytes; ++k) {
        // Byte order 0 puts the least significant byte first.
        const std::uint32_t byte = p[byte_order == 0 ? k : pixel_bytes - 1 - k];
        value |= byte << (8 * k);
      }
      image.pixels[std::size_t{y} * width + x] = {
          static_cast<std::uint8_t>((value & masks[0]) >> LowestBit(masks[0])),
          static_cast<std::uint8_t>((value & masks[1]) >> LowestBit(masks[1])),
          static_cast<std::uint8_t>((value & masks[2]) >> LowestBit(masks[2]))};
    }
  }
  return image;
}

RgbImage ImageOf(const platform::Framebuffer& framebuffer, const platform::Palette& palette) {
  RgbImage image;
  image.width = framebuffer.width();
  image.height = framebuffer.height();
  image.pixels.reserve(static_cast<std::size_t>(image.width) *
                       static_cast<std::size_t>(image.height));
  for (int y = 0; y < framebuffer.height(); ++y) {
    for (int x = 0; x < framebuffer.width(); ++x)
      image.pixels.push_back(palette[framebuffer.At(x, y)]);
  }
  return image;
}

int LargestWholeScale(const RgbImage& window, const RgbImage& screen) {
  if (screen.width <= 0 || screen.height <= 0) return 0;
  // The tighter direction decides: a 320x200 screen in a 1000x500 window fits 3 times across and 2
  // times down, so the result is 2. A window too small either way gives 0, which CompareScaled
  // refuses.
  return std::min(window.width / screen.width, window.height / screen.height);
}

std::string CompareScaled(const RgbImage& window, const RgbImage& screen, int scale) {
  const int scaled_width = screen.width * scale;
  const int scaled_height = screen.height * scale;
  if (scale < 1 || scaled_width > window.width || scaled_height > window.height) {
    std::ostringstream size;
    size << "the screen " << screen.width << "x" << screen.height << " enlarged " << scale
         << " times does not fit the window " << window.width << "x" << window.height;
    return size.str();
  }
  // An odd remainder leaves the extra black column or row at the right or bottom. For 320x200
  // enlarged 3 times in 1000x700, left is 20 and top is 50; window column 25 then shows screen
  // column (25 - 20) / 3 = 1.
  const int left = (window.width - scaled_width) / 2;
  const int top = (window.height - scaled_height) / 2;
  long differing = 0;
  std::ostringstream first;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      const int sx = x - left;
      const int sy = y - top;
      // Tested before dividing, because integer division rounds towards zero and would turn an sx
      // of -1 into screen column 0.
      const bool inside = sx >= 0 && sy >= 0 && sx < scaled_width && sy < scaled_height;
      const platform::Rgb expected =
          inside ? screen.At(sx / scale, sy / scale) : platform::Rgb{0, 0, 0};
      if (window.At(x, y) == expected) continue;
      if (differing++ == 0) first << "first difference at (" << x << ", " << y << ")";
    }
  }
  if (differing == 0) return "";
  first << ", " << differing << " pixels differ";
  return first.str();
}

}  // namespace test_support
