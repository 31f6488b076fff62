/*
 * Decodes the two image streams strictly, so that a malformed stream fails with a reason instead
 * of giving a partial picture. The sixel decoder walks the body byte by byte with a current
 * column, band and colour, and paints register numbers. The kitty decoder first joins the payloads
 * of all pieces, then undoes base64 and finally reads a PNG or inflates raw RGB. Both report a
 * problem through an optional string and return an empty optional.
 */
#include "test_support/terminal_images.h"

#include <png.h>
#include <zlib.h>

#include <cctype>
#include <cstdint>

namespace test_support {
namespace {

std::optional<SixelPicture> Fail(std::string* problem, const std::string& why) {
  if (problem != nullptr) *problem = why;
  return std::nullopt;
}

// Reads the decimal numbers separated by ';' at `at`, leaving `at` past them.
std::vector<int> ReadNumbers(std::string_view text, std::size_t& at) {
  std::vector<int> numbers;
  bool any = false;
  int value = 0;
  while (at < text.size() &&
         (std::isdigit(static_cast<unsigned char>(text[at])) != 0 || text[at] == ';')) {
    if (text[at] == ';') {
      numbers.push_back(value);
      value = 0;
      any = false;
    } else {
      value = value * 10 + (text[at] - '0');
      any = true;
    }
    ++at;
  }
  // An empty field counts as 0, also after a last semicolon: "1;;3" gives 1, 0, 3 and "5;" gives
  // 5, 0. With neither a digit nor a semicolon the list stays empty, which callers use to detect a
  // missing number.
  if (any || !numbers.empty()) numbers.push_back(value);
  return numbers;
}

std::optional<std::vector<unsigned char>> FromBase64(std::string_view text) {
  std::vector<unsigned char> out;
  unsigned value = 0;
  int bits = 0;
  for (const char c : text) {
    int digit = -1;
    if (c >= 'A' && c <= 'Z') digit = c - 'A';
    if (c >= 'a' && c <= 'z') digit = c - 'a' + 26;
    if (c >= '0' && c <= '9') digit = c - '0' + 52;
    if (c == '+') digit = 62;
    if (c == '/') digit = 63;
    if (c == '=') break;
    if (digit < 0) return std::nullopt;
    // Old bits run off the top of the unsigned value harmlessly, as only the lowest `bits` are
    // still wanted. "TW" gives 19 and 22, so value is 1238 with 12 bits; shifted right by 4 it
    // yields 77, the letter M, and 4 bits wait for the next digit.
    value = value << 6 | static_cast<unsigned>(digit);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<unsigned char>((value >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

std::optional<SixelPicture> DecodeSixel(std::string_view stream, std::string* problem) {
  if (!stream.starts_with("\x1bP")) return Fail(problem, "no DCS at the start");
  const std::size_t q = stream.find('q');
  if (q == std::string_view::npos) return Fail(problem, "no q after the DCS");
  if (!stream.ends_with("\x1b\\")) return Fail(problem, "no ST at the end");
  // Leaves out everything up to the q and the two bytes of the ST, hence q + 1 + 2.
  const std::string_view body = stream.substr(q + 1, stream.size() - q - 3);
  SixelPicture picture;
  std::size_t at = 0;
  if (at < body.size() && body[at] == '"') {
    ++at;
    const std::vector<int> raster = ReadNumbers(body, at);
    // The first two numbers are the pixel's aspect ratio, so only square pixels pass. The other
    // two size the register array and bound the drawing.
    if (raster.size() != 4 || raster[0] != 1 || raster[1] != 1) {
      return Fail(problem, "raster attributes are not 1;1;width;height");
    }
    picture.width = raster[2];
    picture.height = raster[3];
  } else {
    return Fail(problem, "no raster attributes");
  }
  picture.registers.assign(
      static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height), -1);
  int x = 0;
  int band = 0;
  int colour = 0;
  while (at < body.size()) {
    const char c = body[at];
    int repeat = 1;
    if (c == '#') {
      ++at;
      const std::vector<int> numbers = ReadNumbers(body, at);
      if (numbers.empty()) return Fail(problem, "# without a number");
      // One number selects a register; five define it and select it as well. "#3;2;100;0;0" makes
      // register 3 full red and draws with it from here on.
      colour = numbers[0];
      if (numbers.size() == 5) {
        if (numbers[1] != 2) return Fail(problem, "a colour not in RGB");
        picture.colours[colour] = {numbers[2], numbers[3], numbers[4]};
      } else if (numbers.size() != 1) {
        return Fail(problem, "a colour with " + std::to_string(numbers.size()) + " numbers");
      } else if (!picture.colours.contains(colour)) {
        return Fail(problem, "register " + std::to_string(colour) + " used before it is set");
      }
      continue;
    }
    // Going back to column 0 within the same band lets a further colour be drawn over the same six
    // rows; '-' moves on to the next six.
    if (c == '$') {
      x = 0;
      ++at;
      continue;
    }
    if (c == '-') {
      x = 0;
      ++band;
      ++at;
      continue;
    }
    if (c == '!') {
      ++at;
      const std::vector<int> numbers = ReadNumbers(body, at);
      // The byte to repeat must still follow, since control falls through to read it below.
      if (numbers.size() != 1 || at >= body.size()) return Fail(problem, "a bad repeat");
      repeat = numbers[0];
    }
    const char sixel = body[at];
    if (sixel < '?' || sixel > '~') {
      return Fail(problem, "byte " + std::to_string(static_cast<int>(sixel)) + " in the data");
    }
    // Six rows in one byte, the lowest bit at the top: '?' draws nothing, 'A' (65 - 63 = 2) only
    // the second row, and '~' (63) all six.
    const int bits = sixel - '?';
    for (int n = 0; n < repeat; ++n, ++x) {
      for (int bit = 0; bit < 6; ++bit) {
        // Clear bits keep what an earlier colour drew. They are also skipped before the bounds
        // check, so a last band may reach past the raster: at height 8, band 1 spans rows 6 to 11
        // but may set only bits 0 and 1.
        if ((bits & (1 << bit)) == 0) continue;
        const int y = 6 * band + bit;
        if (x >= picture.width || y >= picture.height) {
          return Fail(problem, "a pixel outside the raster at " + std::to_string(x) + "," +
                                   std::to_string(y));
        }
        picture.registers[static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                          static_cast<std::size_t>(x)] = colour;
      }
    }
    ++at;
  }
  return picture;
}

std::optional<KittyPicture> DecodeKitty(std::string_view stream, std::string* problem) {
  const auto fail = [&](const std::string& why) -> std::optional<KittyPicture> {
    if (problem != nullptr) *problem = why;
    return std::nullopt;
  };
  KittyPicture picture;
  std::string data;
  bool first = true;
  bool more = true;
  std::size_t at = 0;
  while (more) {
    if (stream.substr(at, 3) != "\x1b_G") return fail("no APC G at " + std::to_string(at));
    const std::size_t end = stream.find("\x1b\\", at);
    if (end == std::string_view::npos) return fail("a command without ST");
    const std::string_view command = stream.substr(at + 3, end - at - 3);
    const std::size_t semicolon = command.find(';');
    const std::string_view controls = command.substr(0, semicolon);
    std::map<std::string, std::string> keys;
    for (std::size_t from = 0; from < controls.size();) {
      // Without a further comma find gives npos, and the minimum makes the last pair end with the
      // controls.
      const std::size_t comma = std::min(controls.find(',', from), controls.size());
      const std::string_view pair = controls.substr(from, comma - from);
      const std::size_t equals = pair.find('=');
      if (equals == std::string_view::npos) return fail("a key without a value");
      keys[std::string(pair.substr(0, equals))] = std::string(pair.substr(equals + 1));
      from = comma + 1;
    }
    if (!first && keys.size() != 1) return fail("a later piece with keys other than m");
    if (first) picture.keys = keys;
    first = false;
    // Looking up a missing "m" inserts an empty entry, so this must follow both the count of keys
    // and the copy into the picture. A missing m, like any value but 1, marks the last piece.
    more = keys["m"] == "1";
    if (semicolon != std::string_view::npos) data += command.substr(semicolon + 1);
    at = end + 2;
  }
  if (at != stream.size()) return fail("bytes after the last piece");
  // Decoded only once joined, so a piece may end in the middle of a group of four digits.
  const auto packed = FromBase64(data);
  if (!packed) return fail("not base64");
  if (picture.keys["f"] == "100") {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory(&png, packed->data(), packed->size()) == 0) {
      return fail("not a PNG");
    }
    png.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    if (png_image_finish_read(&png, nullptr, rgb.data(), 0, nullptr) == 0) {
      png_image_free(&png);
      return fail("a broken PNG");
    }
    // The size comes from the PNG itself, not from the command's keys.
    picture.image.width = static_cast<int>(png.width);
    picture.image.height = static_cast<int>(png.height);
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
      picture.image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
    }
    return picture;
  }
  if (picture.keys["f"] != "24" || picture.keys["o"] != "z")
    return fail("neither PNG nor f=24 with o=z");
  const int width = std::stoi(picture.keys["s"]);
  const int height = std::stoi(picture.keys["v"]);
  std::vector<unsigned char> rgb(static_cast<std::size_t>(width) *
                                 static_cast<std::size_t>(height) * 3);
  // Goes in as the room available and comes back as the bytes written. Data too long makes
  // uncompress fail, and data too short is caught by the comparison: a 2x3 image must give exactly
  // 18 bytes.
  uLongf size = static_cast<uLongf>(rgb.size());
  if (uncompress(rgb.data(), &size, packed->data(), static_cast<uLong>(packed->size())) != Z_OK ||
      size != rgb.size()) {
    return fail("the data does not inflate to width x height x 3 bytes");
  }
  picture.image.width = width;
  picture.image.height = height;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    picture.image.pixels.push_back({rgb[i], rgb[i + 1], rgb[i + 2]});
  }
  return picture;
}

}  // namespace test_support
