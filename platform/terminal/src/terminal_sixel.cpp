#include "platform/terminal/terminal_sixel.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "terminal_escapes.h"

namespace platform::terminal {
namespace {

// A colour channel in percent, as the nearest whole number.
int Percent(std::uint8_t value) {
  return (value * 100 + 127) / 255;
}

// One sixel (six pixels in a column, bit 0 on top) `count` times.
void AppendRun(std::string& out, char sixel, int count) {
  if (count >= 4) {
    out += '!';
    AppendNumber(out, count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

std::string SixelImage(const Framebuffer& framebuffer, const Palette& palette, int scale) {
  return SixelStrip(framebuffer, palette, scale, 0, framebuffer.height() * std::max(scale, 1));
}

std::string SixelStrip(const Framebuffer& framebuffer, const Palette& palette, int scale,
                       int first_row, int rows) {
  const int width = framebuffer.width();
  const int height = framebuffer.height();
  scale = std::max(scale, 1);
  first_row = std::clamp(first_row, 0, height * scale);
  const int out_width = width * scale;
  const int out_height = std::clamp(rows, 0, height * scale - first_row);
  std::string out;
  // P2 = 1: pixels the image leaves unset keep what was there (every pixel
  // is set anyway); the raster attributes give square pixels and the size.
  out += "\x1bP0;1q\"1;1;";
  AppendNumber(out, out_width);
  out += ';';
  AppendNumber(out, out_height);
  for (std::size_t c = 0; c < palette.size(); ++c) {
    out += '#';
    AppendNumber(out, static_cast<int>(c));
    out += ";2;";
    AppendNumber(out, Percent(palette[c].r));
    out += ';';
    AppendNumber(out, Percent(palette[c].g));
    out += ';';
    AppendNumber(out, Percent(palette[c].b));
  }
  // Per band of six rows, each colour's sixels over the source columns; a
  // column scaled up is the same sixel repeated.
  std::array<std::vector<std::uint8_t>, kPaletteSize> bits;
  for (auto& colour : bits) colour.assign(static_cast<std::size_t>(width), 0);
  for (int top = 0; top < out_height; top += 6) {
    unsigned used = 0;
    for (int bit = 0; bit < 6 && top + bit < out_height; ++bit) {
      const std::uint8_t* row = framebuffer.Row((first_row + top + bit) / scale);
      for (int x = 0; x < width; ++x) {
        const unsigned colour = row[x] & 0x0Fu;
        bits[colour][static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(1u << bit);
        used |= 1u << colour;
      }
    }
    if (top > 0) out += '-';
    bool first = true;
    for (int c = 0; c < kPaletteSize; ++c) {
      if ((used & (1u << c)) == 0) continue;
      std::vector<std::uint8_t>& column = bits[static_cast<std::size_t>(c)];
      if (!first) out += '$';
      first = false;
      out += '#';
      AppendNumber(out, c);
      // Trailing empty sixels draw nothing: left out.
      int end = width;
      while (end > 0 && column[static_cast<std::size_t>(end - 1)] == 0) --end;
      for (int x = 0; x < end;) {
        const std::uint8_t value = column[static_cast<std::size_t>(x)];
        int run = 1;
        while (x + run < end && column[static_cast<std::size_t>(x + run)] == value) ++run;
        AppendRun(out, static_cast<char>('?' + value), run * scale);
        x += run;
      }
      std::fill(column.begin(), column.end(), std::uint8_t{0});
    }
  }
  out += "\x1b\\";
  return out;
}

}  // namespace platform::terminal
