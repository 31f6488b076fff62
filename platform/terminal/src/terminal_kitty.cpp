/*
 * Turns framebuffer pixels into kitty graphics commands: the pixels become a PNG, the PNG base64,
 * and the base64 a run of escape sequences. KittyImage covers the whole screen and KittyStrip a
 * band of its enlarged rows, both through KittyCommands, while KittyDelete removes an image by its
 * id. Nothing is written to the terminal here; the caller gets the bytes, or an empty string when
 * a PNG cannot be encoded.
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

// A plain char may be signed: without this step a byte of 0x80 or more would widen with its high
// bits set and spoil the group Base64 ORs together.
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
    const unsigned v = Byte(bytes[i]) << 16 | Byte(bytes[i + 1]) << 8 | Byte(bytes[i + 2]);
    out += kDigits[v >> 18];
    out += kDigits[(v >> 12) & 63];
    out += kDigits[(v >> 6) & 63];
    out += kDigits[v & 63];
  }
  // One or two bytes left over are padded to four characters: the single byte 'M' (0x4D) gives
  // digits 19 and 16, so "TQ==".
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

// The PNG's base64 as the commands that send image `id` and place it.
std::string KittyCommands(const std::string& png, std::uint32_t id) {
  const std::string data = Base64(png);
  std::string out;
  for (std::size_t at = 0; at < data.size(); at += kPiece) {
    const bool last = at + kPiece >= data.size();
    out += "\x1b_G";
    // Only the first piece names the image. q=2 keeps the terminal from answering, since answers
    // would arrive as input, and C=1 leaves the cursor where it is.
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

}  // namespace

std::string KittyImage(const Framebuffer& framebuffer, const Palette& palette, int scale,
                       std::uint32_t id) {
  std::string png;
  if (EncodePng(framebuffer, palette, std::clamp(scale, 1, 16), png, PngUse::kTerminal) != 0) {
    return {};
  }
  return KittyCommands(png, id);
}

std::string KittyStrip(const Framebuffer& framebuffer, const Palette& palette, int scale,
                       int first_row, int rows, std::uint32_t id) {
  scale = std::clamp(scale, 1, 16);
  const int width = framebuffer.width();
  const int height = framebuffer.height() * scale;
  first_row = std::clamp(first_row, 0, height);
  rows = std::clamp(rows, 0, height - first_row);
  if (rows == 0 || width == 0) return {};
  std::string png;
  // At scale 2, 16 rows from row 16 are screen rows 8 to 15; at scale 3 the strip starts inside
  // screen row 5 and takes the other branch.
  if (first_row % scale == 0 && (rows % scale == 0 || first_row + rows == height)) {
    // Whole rows of the screen: encoded at the scale.
    Framebuffer part(width, (rows + scale - 1) / scale);
    for (int y = 0; y < part.height(); ++y) {
      std::copy_n(framebuffer.Row(first_row / scale + y), width, part.Row(y));
    }
    if (EncodePng(part, palette, scale, png, PngUse::kTerminal) != 0) return {};
  } else {
    // A strip that cuts the screen's rows: its pixels as they are shown.
    Framebuffer part(width * scale, rows);
    for (int y = 0; y < rows; ++y) {
      const std::uint8_t* row = framebuffer.Row((first_row + y) / scale);
      std::uint8_t* out = part.Row(y);
      for (int x = 0; x < width * scale; ++x) out[x] = row[x / scale];
    }
    if (EncodePng(part, palette, 1, png, PngUse::kTerminal) != 0) return {};
  }
  return KittyCommands(png, id);
}

std::string KittyDelete(std::uint32_t id) {
  return "\x1b_Ga=d,d=I,i=" + std::to_string(id) + ",q=2\x1b\\";
}

}  // namespace platform::terminal
