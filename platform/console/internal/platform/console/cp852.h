// Code page 852 (Latin-2), the code page of the program's texts and of
// the character codes its keyboard delivers, and its meeting with Unicode.
// The console converts its output here and the key decoders their input.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The character of a code page 852 byte. Bytes below 128 are ASCII.
char32_t Cp852ToUnicode(std::uint8_t byte);

// The code page 852 byte of a character; nothing when the code page lacks it.
std::optional<std::uint8_t> UnicodeToCp852(char32_t character);

// Code page 852 text as UTF-8. Control codes pass through unchanged.
std::string Cp852ToUtf8(std::string_view text);

// UTF-8 text as code page 852; characters the code page lacks and bytes that
// are not UTF-8 are dropped.
std::string Utf8ToCp852(std::string_view text);

// UTF-8 taken one byte at a time, for input that arrives in pieces.
class Utf8Decoder {
 public:
  // Returns the character that this byte completes. A byte that cannot go on
  // an unfinished character drops it and is taken afresh; overlong forms,
  // surrogates and bytes that never occur in UTF-8 are dropped.
  std::optional<char32_t> Feed(std::uint8_t byte);
  // Inside a character: more bytes are needed.
  bool Pending() const { return needed_ != 0; }
  // Drops an unfinished character.
  void Reset() { needed_ = 0; }

 private:
  char32_t code_point_ = 0;
  char32_t smallest_ = 0;  // below this the form was overlong
  std::uint8_t needed_ = 0;
};

}  // namespace platform
