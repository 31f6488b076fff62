/*
 * Enlarges a palette-indexed screen in memory and encodes it through libpng. WritePng builds the
 * whole scaled image before it opens the file, so running out of memory there leaves a file
 * already at the path untouched. It opens and closes the file itself, while EncodePng creates and
 * frees only the libpng structures.
 */
#include "platform/png.h"

#include <png.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <vector>

namespace platform {
namespace {

constexpr int kMaxScale = 16;

// libpng reports errors by longjmp; this function holds nothing that needs
// a destructor, so the jump skips none.
int EncodePng(std::FILE* file, const Palette& palette, int width, int height, png_bytepp rows) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  // Must come before the calls below: an error in one of them returns here with a nonzero value,
  // and both structures are freed.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return EIO;
  }
  png_init_io(png, file);
  // At 8 bits a pixel libpng reads width bytes from each row, one palette index per byte.
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_color colours[kPaletteSize];
  for (int i = 0; i < kPaletteSize; ++i) {
    const Rgb rgb = palette[static_cast<std::size_t>(i)];
    colours[i] = png_color{rgb.r, rgb.g, rgb.b};
  }
  png_set_PLTE(png, info, colours, kPaletteSize);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

int WritePng(const Framebuffer& screen, const Palette& palette, const std::string& path,
             int scale) noexcept {
  if (screen.width() == 0 || screen.height() == 0 || scale < 1 || scale > kMaxScale) return EINVAL;
  try {
    const int width = screen.width() * scale;
    const int height = screen.height() * scale;
    std::vector<png_byte> pixels(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height));
    // These point into pixels, which must not be resized while they are in use.
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      png_bytep row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
      rows[static_cast<std::size_t>(y)] = row;
      // The division repeats rows and columns: at scale 3, x 0 to 2 read source[0] and x 3 to 5
      // read source[1].
      const std::uint8_t* source = screen.Row(y / scale);
      for (int x = 0; x < width; ++x) row[x] = source[x / scale];
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return errno != 0 ? errno : EIO;
    int result = EncodePng(file, palette, width, height, rows.data());
    // Closing flushes buffered bytes, so a full disk may show only here; an earlier encoder error
    // is kept.
    if (std::fclose(file) != 0 && result == 0) result = errno != 0 ? errno : EIO;
    if (result != 0) std::remove(path.c_str());
    return result;
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
