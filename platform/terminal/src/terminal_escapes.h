// The escape sequences the terminal's pictures are written with.
#pragma once

#include <string>
#include <string_view>

namespace platform::terminal {

inline constexpr std::string_view kUpperHalfBlock = "\xE2\x96\x80";  // U+2580
inline constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
inline constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
inline constexpr std::string_view kResetColours = "\x1b[0m";
inline constexpr std::string_view kHideCursor = "\x1b[?25l";
inline constexpr std::string_view kShowCursor = "\x1b[?25h";
inline constexpr std::string_view kEraseBelow = "\x1b[J";

inline void AppendNumber(std::string& out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

// CSI count final_byte, as in "ESC [ 3 A".
inline void AppendCsi(std::string& out, int count, char final_byte) {
  out += "\x1b[";
  AppendNumber(out, count);
  out += final_byte;
}

}  // namespace platform::terminal
