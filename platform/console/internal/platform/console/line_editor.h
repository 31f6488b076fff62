// The console's typed line: a 128-byte buffer filled by the line editor (up
// to 126 characters, then CR LF) and read a number token at a time. What a
// read leaves of a line stays for the next read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/real6/real6.h"

namespace platform {

class LineReader {
 public:
  static constexpr std::size_t kBufferSize = 128;
  static constexpr std::size_t kMaxTyped = kBufferSize - 2;
  static constexpr std::size_t kMaxToken = 64;

  // The line editor: reads keys with ReadKey until Enter and leaves the line,
  // CR LF included, in the buffer. Codes 32 to 255 are added and echoed up to
  // 126; Backspace or Ctrl-S removes the last, Esc or Ctrl-A all; Ctrl-D and
  // Ctrl-F bring back one or all further characters of the previous line;
  // Enter echoes and adds CR LF. Ctrl-Z, the other control codes and extended
  // keys (both of their codes) are ignored.
  void EditLine();

  // The next run of characters above code 32, at most 64, after skipping
  // those of code 32 or less; a used-up line is refilled by the editor, so
  // empty lines are skipped. The view lasts until the next call.
  std::string_view NextToken();

  // The next token as a number; false (value 0) when it is not one.
  bool ReadReal(Real6& value);

  // The buffer's bytes in use: the line, then CR LF once it is complete.
  std::span<const std::uint8_t> Line() const { return {buffer_.data(), length_}; }
  std::size_t Position() const { return position_; }

 private:
  void Echo(std::string_view cp852);
  void Append(std::uint8_t code, std::size_t& typed);
  void RemoveLast(std::size_t& typed);

  std::array<std::uint8_t, kBufferSize> buffer_{};
  std::size_t length_ = 0;          // bytes of the current line, CR LF included
  std::size_t position_ = 0;        // next byte to read
  std::size_t previous_typed_ = 0;  // characters of the previous line, for recall
  std::array<char, kMaxToken> token_{};
};

}  // namespace platform
