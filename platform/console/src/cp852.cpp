/*
 * Converts console text between one-byte code page characters and UTF-8, with Unicode code points
 * in between. Bytes below 128 stand for themselves both ways; the others go through one table,
 * read by index in one direction and searched in the other. Incoming UTF-8 passes through a
 * decoder that keeps its state between bytes, so a character may arrive in pieces. Malformed
 * input, and characters outside the code page, give no output and do not stop the conversion.
 */
#include "platform/console/cp852.h"

#include <array>

namespace platform {
namespace {

// The characters of bytes 128 to 255.
constexpr std::array<char16_t, 128> kUpperHalf = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7,  // 80
    0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE, 0x0179, 0x00C4, 0x0106,  // 88
    0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A,  // 90
    0x015B, 0x00D6, 0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D, 0x017E,  // A0
    0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x011A,  // B0
    0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4,  // C8
    0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE,  // D0
    0x011B, 0x2518, 0x250C, 0x2588, 0x2584, 0x0162, 0x016E, 0x2580,  // D8
    0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,  // E0
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4,  // E8
    0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8, 0x00A7, 0x00F7, 0x00B8,  // F0
    0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,  // F8
};

// Three bytes are enough because the table holds 16-bit values. For U+0142 the two-byte case gives
// 0xC0 | 5 and 0x80 | 2, that is C5 82.
void AppendUtf8(std::string& out, char32_t c) {
  auto put = [&out](char32_t bits) { out.push_back(static_cast<char>(bits)); };
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

}  // namespace

char32_t Cp852ToUnicode(std::uint8_t byte) {
  return byte < 128 ? char32_t{byte} : char32_t{kUpperHalf[byte - 128u]};
}

std::optional<std::uint8_t> UnicodeToCp852(char32_t character) {
  if (character < 128) return static_cast<std::uint8_t>(character);
  for (std::size_t i = 0; i < kUpperHalf.size(); ++i) {
    if (kUpperHalf[i] == character) return static_cast<std::uint8_t>(128 + i);
  }
  return std::nullopt;
}

std::string Cp852ToUtf8(std::string_view text) {
  std::string out;
  // A starting size, not a limit: the box-drawing characters take three bytes each, and the string
  // then grows.
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, Cp852ToUnicode(static_cast<std::uint8_t>(c)));
  return out;
}

std::string Utf8ToCp852(std::string_view text) {
  std::string out;
  // The decoder lives for this call only, so a character cut off at the end of the text is
  // dropped.
  Utf8Decoder decoder;
  for (char c : text) {
    if (auto character = decoder.Feed(static_cast<std::uint8_t>(c))) {
      if (auto byte = UnicodeToCp852(*character)) out.push_back(static_cast<char>(*byte));
    }
  }
  return out;
}

std::optional<char32_t> Utf8Decoder::Feed(std::uint8_t byte) {
  if (needed_ != 0) {
    if ((byte & 0xC0) == 0x80) {
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      if (--needed_ != 0) return std::nullopt;
      const bool surrogate = code_point_ >= 0xD800 && code_point_ <= 0xDFFF;
      // Tested only once the last byte is in, with needed_ already 0, so a rejected character
      // leaves the decoder ready for the next. E0 80 AF adds up to 0x2F, below the 0x800 that
      // three bytes must reach.
      if (code_point_ < smallest_ || code_point_ > 0x10FFFF || surrogate) return std::nullopt;
      return code_point_;
    }
    needed_ = 0;  // the unfinished character is dropped; this byte starts afresh
  }
  if (byte < 0x80) return char32_t{byte};
  // C0 and C1 could only begin overlong forms, and F5 upwards would pass U+10FFFF, so none of them
  // starts a character.
  if (byte >= 0xC2 && byte <= 0xDF) {
    code_point_ = byte & 0x1Fu;
    smallest_ = 0x80;
    needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    code_point_ = byte & 0x0Fu;
    smallest_ = 0x800;
    needed_ = 2;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    code_point_ = byte & 0x07u;
    smallest_ = 0x10000;
    needed_ = 3;
  }
  return std::nullopt;
}

}  // namespace platform
