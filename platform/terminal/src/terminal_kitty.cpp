/*
 * Turns a screen into the escape text that displays it through the kitty graphics protocol, and
 * builds the text that deletes it again by id. KittyImage clamps its arguments, encodes the
 * picture as PNG, turns that into base64 and cuts the result into commands. Both functions return
 * strings and write nothing to the terminal; a failed PNG encoding gives an empty string.
 */
#include "platform/terminal/terminal_kitty.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "platform/framebuffer/png.h"
#include "terminal_escapes.h"

namespace platform::terminal {
namespace {

// The largest piece of base64 one command may carry.
constexpr std::size_t kPiece = 4096;

unsigned Byte(char c) {
  return static_cast<unsigned char>(c);
}

std::string Base64(std::string_view bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    // Three bytes form 24 bits, read as four six-bit digits: "Man" is 0x4D616E, digits 19, 22, 5
    // and 46, so "TWFu".
    const unsigned v = Byte(bytes[i]) << 16 | Byte(bytes[i + 1]) << 8 | Byte(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = Byte(bytes[i]) << 16 | (two ? Byte(bytes[i + 1]) << 8 : 0u);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string KittyImage(const Framebuffer& framebuffer, const Palette& palette, int width,
                       int height, int scale, std::uint32_t id) {
  width = std::clamp(width, 0, framebuffer.width());
  height = std::clamp(height, 0, framebuffer.height());
  scale = std::clamp(scale, 1, 16);
  std::string png;
  if (width == framebuffer.width() && height == framebuffer.height()) {
    if (EncodePng(framebuffer, palette, scale, png, PngUse::kTerminal) != 0) return {};
  } else {
    Framebuffer part(width, height);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) part.Set(x, y, framebuffer.At(x, y));
    }
    if (EncodePng(part, palette, scale, png, PngUse::kTerminal) != 0) return {};
  }
  const std::string data = Base64(png);

  std::string out;
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    // 5000 characters go out as 4096 with m=1, then 904 with m=0; exactly 4096 make a single piece
    // with m=0. As 4096 is a multiple of 4, no base64 group is split.
    const bool last = at + kPiece >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=100,i=";
      out += std::to_string(id);
      out += ",q=2,C=1,";
    }
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, kPiece);
    out += "\x1b\\";
  }
  return out;
}

std::string KittyDelete(std::uint32_t id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
}

}  // namespace platform::terminal
