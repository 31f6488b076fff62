#include "platform/framebuffer/png.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/output_file.h"

namespace platform {
namespace {

constexpr int kMaxScale = 16;

// What the encoder met, for our own handlers: libpng's messages never reach
// standard error.
struct EncoderReport {
  std::string bytes;
  bool failed = false;
};

[[noreturn]] void OnEncoderError(png_structp png, png_const_charp) {
  static_cast<EncoderReport*>(png_get_error_ptr(png))->failed = true;
  png_longjmp(png, 1);
}

void OnEncoderWarning(png_structp, png_const_charp) {}

void AppendBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* report = static_cast<EncoderReport*>(png_get_io_ptr(png));
  try {
    report->bytes.append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    png_error(png, "out of memory");
  }
}

void FlushNothing(png_structp) {}

// How a picture is compressed: zlib's level and memory level, and the row
// filters libpng may choose from.
struct Compression {
  int level = Z_DEFAULT_COMPRESSION;
  int memory_level = 8;
  int filters = PNG_FILTER_NONE;
};

// The kinds of picture the programs write as PNG.
enum class PictureKind {
  kScreenFile,      // the screen in a file (--png, PrtScr)
  kScreenTerminal,  // the screen as a terminal's image
  kFigure,          // a figure, in RGB
};

// How hard each kind is compressed, decided here for every PNG of the
// programs (bench_png measures them; the README has the table). The
// screens and the figures are runs of flat colour and repeated rows, which
// zlib's fastest level finds in a third to a fifth of the default level's
// time, for files two to three times as large and still small; a row
// filter adds work and saves next to nothing on such pictures. A memory
// level below zlib's default (8) is faster still: less to set up and
// clear, and blocks that suit these pictures.
constexpr Compression CompressionFor(PictureKind kind) {
  switch (kind) {
    case PictureKind::kScreenFile:
      return {1, 5, PNG_FILTER_NONE};
    case PictureKind::kScreenTerminal:
      // Sent again for every frame: zlib's default level, for half the
      // bytes through the terminal.
      return {Z_DEFAULT_COMPRESSION, 8, PNG_FILTER_NONE};
    case PictureKind::kFigure:
      return {1, 7, PNG_FILTER_NONE};
  }
  return {};
}

// How the picture's pixels are stored, and what kind of picture it is.
struct PixelKind {
  int colour_type = PNG_COLOR_TYPE_PALETTE;
  const Palette* palette = nullptr;  // for PNG_COLOR_TYPE_PALETTE
  PictureKind picture = PictureKind::kScreenFile;
};

// libpng reports errors by longjmp; this function holds nothing that needs
// a destructor, so the jump skips none.
int EncodeRows(EncoderReport& report, const PixelKind& kind, int width, int height,
               png_bytepp rows) {
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, &report, OnEncoderError, OnEncoderWarning);
  if (png == nullptr) return ENOMEM;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return ENOMEM;
  }
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_write_struct(&png, &info);
    return ENOMEM;  // the output is memory: nothing else can fail
  }
  png_set_write_fn(png, &report, AppendBytes, FlushNothing);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               kind.colour_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (kind.palette != nullptr) {
    png_color colours[kPaletteSize];
    for (int i = 0; i < kPaletteSize; ++i) {
      const Rgb rgb = (*kind.palette)[static_cast<std::size_t>(i)];
      colours[i] = png_color{rgb.r, rgb.g, rgb.b};
    }
    png_set_PLTE(png, info, colours, kPaletteSize);
    // Our indices are 0..15, all in the palette: libpng's pass over every
    // pixel to find the largest is turned off (0; 1 turns it on).
    png_set_check_for_invalid_index(png, 0);
  }
  const Compression compression = CompressionFor(kind.picture);
  png_set_compression_level(png, compression.level);
  png_set_compression_mem_level(png, compression.memory_level);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, compression.filters);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return 0;
}

}  // namespace

int EncodePng(const Framebuffer& framebuffer, const Palette& palette, int scale, std::string& bytes,
              PngUse use) noexcept {
  if (framebuffer.width() == 0 || framebuffer.height() == 0 || scale < 1 || scale > kMaxScale)
    return EINVAL;
  try {
    const int width = framebuffer.width() * scale;
    const int height = framebuffer.height() * scale;
    const auto row_bytes = static_cast<std::size_t>(width);
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    // At scale 1 the rows are the screen's own (libpng copies each row
    // before it filters it); larger, each source row is widened once, into
    // the first of its `scale` rows, and copied whole into the others.
    std::vector<png_byte> pixels;
    if (scale == 1) {
      for (int y = 0; y < height; ++y) {
        rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(framebuffer.Row(y));
      }
    } else {
      pixels.resize(row_bytes * static_cast<std::size_t>(height));
      for (int y = 0; y < height; ++y) {
        png_bytep row = pixels.data() + row_bytes * static_cast<std::size_t>(y);
        rows[static_cast<std::size_t>(y)] = row;
        if (y % scale != 0) {
          std::memcpy(row, row - row_bytes, row_bytes);
          continue;
        }
        const std::uint8_t* source = framebuffer.Row(y / scale);
        for (int x = 0; x < framebuffer.width(); ++x) {
          std::memset(row + static_cast<std::size_t>(x * scale), source[x],
                      static_cast<std::size_t>(scale));
        }
      }
    }
    EncoderReport report;
    const int result = EncodeRows(
        report,
        {PNG_COLOR_TYPE_PALETTE, &palette,
         use == PngUse::kTerminal ? PictureKind::kScreenTerminal : PictureKind::kScreenFile},
        width, height, rows.data());
    if (result == 0) bytes = std::move(report.bytes);
    return result;
  } catch (...) {
    return ENOMEM;
  }
}

int EncodeRgbPng(int width, int height, std::span<const std::uint8_t> rgb,
                 std::string& bytes) noexcept {
  if (width <= 0 || height <= 0 ||
      rgb.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3) {
    return EINVAL;
  }
  try {
    std::vector<png_bytep> rows(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
      // libpng only reads the rows it writes.
      rows[static_cast<std::size_t>(y)] = const_cast<png_bytep>(
          rgb.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3);
    }
    EncoderReport report;
    const int result = EncodeRows(report, {PNG_COLOR_TYPE_RGB, nullptr, PictureKind::kFigure},
                                  width, height, rows.data());
    if (result == 0) bytes = std::move(report.bytes);
    return result;
  } catch (...) {
    return ENOMEM;
  }
}

int WritePng(const Framebuffer& framebuffer, const Palette& palette, const std::string& path,
             int scale) noexcept {
  std::string bytes;
  if (const int error = EncodePng(framebuffer, palette, scale, bytes); error != 0) return error;
  try {
    return WriteOutputFile(path, bytes);
  } catch (...) {
    return ENOMEM;
  }
}

}  // namespace platform
