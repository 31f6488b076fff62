#include "platform/terminal_kitty.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "terminal_escapes.h"

namespace platform::terminal {
namespace {

// The largest piece of base64 one command may carry.
constexpr std::size_t kPiece = 4096;

std::string Base64(const std::vector<unsigned char>& bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const unsigned v = bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2];
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  if (i < bytes.size()) {
    const bool two = i + 1 < bytes.size();
    const unsigned v = bytes[i] << 16 | (two ? bytes[i + 1] << 8 : 0u);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += two ? kDigits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace

std::string KittyImage(const Framebuffer& screen, const Palette& palette, int width, int height,
                       int scale, std::uint32_t id) {
  width = std::clamp(width, 0, screen.width());
  height = std::clamp(height, 0, screen.height());
  scale = std::max(scale, 1);
  const int out_width = width * scale;
  const int out_height = height * scale;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(out_width) *
                                 static_cast<std::size_t>(out_height) * 3);
  unsigned char* pixel = rgb.data();
  for (int y = 0; y < out_height; ++y) {
    const std::uint8_t* row = screen.Row(y / scale);
    for (int x = 0; x < out_width; ++x) {
      const Rgb colour = palette[row[x / scale] & 0x0Fu];
      *pixel++ = colour.r;
      *pixel++ = colour.g;
      *pixel++ = colour.b;
    }
  }
  // The fastest level: these pictures are mostly runs of one colour, and it
  // packs them nearly as small as the best level does.
  uLongf packed_size = compressBound(static_cast<uLong>(rgb.size()));
  std::vector<unsigned char> packed(packed_size);
  if (compress2(packed.data(), &packed_size, rgb.data(), static_cast<uLong>(rgb.size()),
                Z_BEST_SPEED) != Z_OK) {
    return {};
  }
  packed.resize(packed_size);
  const std::string data = Base64(packed);

  std::string out;
  for (std::size_t at = 0; at < data.size() || at == 0; at += kPiece) {
    const bool last = at + kPiece >= data.size();
    out += "\x1b_G";
    if (at == 0) {
      out += "a=T,f=24,o=z,s=";
      AppendNumber(out, out_width);
      out += ",v=";
      AppendNumber(out, out_height);
      out += ",i=";
      out += std::to_string(id);
      out += ",q=2,C=1,";
    }
    out += last ? "m=0;" : "m=1;";
    out.append(data, at, kPiece);
    out += "\x1b\\";
    if (last) break;
  }
  return out;
}

std::string KittyDelete(std::uint32_t id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
}

}  // namespace platform::terminal
