/*
 * Checks the code page conversions against the C library's converter, byte by byte, and then
 * against themselves in the opposite direction. Fixed texts cover Polish letters and control
 * characters, and broken UTF-8 shows that only the bad bytes disappear.
 */
#include "platform/console/cp852.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdint>
#include <string>

namespace platform {
namespace {

// The C library's own converter is the reference for the whole code page.
std::string IconvToUtf8(std::uint8_t byte) {
  iconv_t converter = iconv_open("UTF-8", "CP852");
  // iconv_open's failure value is (iconv_t)-1.
  if (reinterpret_cast<std::intptr_t>(converter) == -1) return "?no converter";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* in_ptr = in;
  char* out_ptr = out;
  std::size_t in_left = 1;
  std::size_t out_left = sizeof out;
  const std::size_t result = iconv(converter, &in_ptr, &in_left, &out_ptr, &out_left);
  iconv_close(converter);
  // The error texts are longer than any one converted character, so a converter failure shows up
  // as a mismatch.
  if (result == static_cast<std::size_t>(-1)) return "?unconvertible";
  // iconv lowers out_left by what it wrote; the difference is the length of the result, which also
  // keeps a zero byte as one character.
  return std::string(out, sizeof out - out_left);
}

TEST(Cp852Test, EveryByteMatchesTheCLibrarysTable) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    const char text[1] = {static_cast<char>(b)};
    // The length is given explicitly because the array has no terminator, and because byte 0 is
    // tested too.
    EXPECT_EQ(Cp852ToUtf8({text, 1}), IconvToUtf8(b)) << "byte " << byte;
  }
}

TEST(Cp852Test, EveryCharacterGoesBackToItsByte) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<std::uint8_t>(byte);
    // This also proves that no character stands in the table twice: the search would return the
    // first place for both.
    EXPECT_EQ(UnicodeToCp852(Cp852ToUnicode(b)), b) << "byte " << byte;
  }
  EXPECT_FALSE(UnicodeToCp852(U'€'));
  EXPECT_FALSE(UnicodeToCp852(U'\u00e0'));  // à is not in Latin-2
}

TEST(Cp852Test, PolishLettersAndTheProgramsTexts) {
  EXPECT_EQ(Utf8ToCp852("ąćęłńóśźż"), "\xA5\x86\xA9\x88\xE4\xA2\x98\xAB\xBE");
  EXPECT_EQ(Utf8ToCp852("ĄĆĘŁŃÓŚŹŻ"), "\xA4\x8F\xA8\x9D\xE3\xE0\x97\x8D\xBD");
  EXPECT_EQ(Cp852ToUtf8("Podaj d\x88ugo\x98\x86 fali (50-200):"), "Podaj długość fali (50-200):");
  EXPECT_EQ(Cp852ToUtf8("Podaj odleg\x88o\x98\x86 do ekranu (20-100):"),
            "Podaj odległość do ekranu (20-100):");
  // Control characters lie below 128 and must pass unchanged, or the line editor's rubbing out
  // would break.
  EXPECT_EQ(Cp852ToUtf8("^C\r\n\b \b"), "^C\r\n\b \b");
}

TEST(Cp852Test, BrokenUtf8IsDroppedAndTheRestKept) {
  // The literal is split because a 'b' straight after \xC4 would be read as another hexadecimal
  // digit.
  EXPECT_EQ(Utf8ToCp852("a\xC4"
                        "b"),
            "ab");  // cut-off character
  EXPECT_EQ(Utf8ToCp852("a\x85"
                        "b"),
            "ab");  // stray continuation byte
  EXPECT_EQ(Utf8ToCp852("\xC0\xAF"
                        "x"),
            "x");  // overlong "/"
  EXPECT_EQ(Utf8ToCp852("\xED\xA0\x80"
                        "x"),
            "x");  // surrogate
  EXPECT_EQ(Utf8ToCp852("\xF0\x9F\x98\x80"
                        "x"),
            "x");  // not in the code page
  // FF cannot begin a character and is dropped without disturbing the decoder, so C4 85 after it
  // still gives U+0105, byte A5.
  EXPECT_EQ(Utf8ToCp852("\xFF\xC4\x85"), "\xA5");
}

}  // namespace
}  // namespace platform
