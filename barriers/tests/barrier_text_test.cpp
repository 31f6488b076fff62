// The barrier text format read and written, the presets in it, and a barrier
// as the keys that type it.
#include "barriers/barrier_text.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "barriers/cell_keys.h"
#include "barriers/presets.h"

namespace barriers {
namespace {

// Column a, row b open; the rest opaque.
std::string OneOpenCell(int a, int b) {
  // With its LF each row takes 21 characters, so cell (column, row) sits at offset (row - 1) * 21
  // + column - 1. The error cases below edit the text at such offsets.
  std::string text;
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 20; ++column) text += column == a && row == b ? '.' : '#';
    text += '\n';
  }
  return text;
}

TEST(BarrierText, ReadsLfAndCrLfAndAMissingFinalLineEnd) {
  std::string crlf;
  for (const char c : OneOpenCell(3, 4))
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // The third text is 419 of the 420 characters: only the final LF is cut off.
  for (const std::string& text :
       {OneOpenCell(3, 4), crlf, OneOpenCell(3, 4).substr(0, 20 * 21 - 1)}) {
    const auto parsed = ParseBarrierText(text);
    ASSERT_TRUE(std::holds_alternative<state::ApertureGrid>(parsed));
    const auto& barrier = std::get<state::ApertureGrid>(parsed);
    EXPECT_EQ(barrier(3, 4), 1);
    // The mirrored cell must stay opaque, which pins down that the column comes first and the row
    // second.
    EXPECT_EQ(barrier(4, 3), 0);
    // Whatever line ends came in, the text written back has LF alone.
    EXPECT_EQ(FormatBarrierText(barrier), OneOpenCell(3, 4));
  }
}

TEST(BarrierText, SaysWhereATextIsWrong) {
  struct Case {
    const char* name;
    std::string text;
    int line;
    int column;
    // Only a part of the message that must occur in it, so a case may give just its beginning.
    std::string reason;
  };
  std::string bad_character = OneOpenCell(1, 1);
  // Offset 46 is the fifth character of the third line, as the case expects.
  bad_character[2 * 21 + 4] = 'x';
  std::string control_byte = OneOpenCell(1, 1);
  control_byte[0] = '\t';
  const Case cases[] = {
      {"a character neither open nor opaque", bad_character, 3, 5,
       "'x' is neither '.' (open) nor '#' (opaque)"},
      {"a byte shown in hex", control_byte, 1, 1, "byte 0x09 is neither"},
      {"a short line", OneOpenCell(1, 1).erase(21 * 6, 1), 7, 20, "line has 19 characters, not 20"},
      {"a long line", OneOpenCell(1, 1).insert(0, "#"), 1, 21, "line has 21 characters, not 20"},
      {"too few lines", OneOpenCell(1, 1).substr(0, 21 * 19), 20, 0, "only 19 lines, not 20"},
      {"too many lines", OneOpenCell(1, 1) + "....................\n", 21, 0, "more than 20 lines"},
      {"nothing at all", "", 1, 0, "only 0 lines, not 20"},
  };
  for (const Case& c : cases) {
    const auto parsed = ParseBarrierText(c.text);
    // Must stop the test here, since std::get on the other alternative throws.
    ASSERT_TRUE(std::holds_alternative<BarrierTextError>(parsed)) << c.name;
    const auto& error = std::get<BarrierTextError>(parsed);
    EXPECT_EQ(error.line, c.line) << c.name;
    EXPECT_EQ(error.column, c.column) << c.name;
    EXPECT_NE(error.reason.find(c.reason), std::string::npos) << c.name << ": " << error.reason;
  }
  EXPECT_EQ(DescribeError("b.txt", {3, 5, "why"}), "b.txt:3:5: why");
  // Column 0 stands for the whole line and is left out of the text.
  EXPECT_EQ(DescribeError("b.txt", {21, 0, "why"}), "b.txt:21: why");
}

TEST(Presets, EachReadsBackFromItsTextAndIsFoundByName) {
  ASSERT_FALSE(Presets().empty());
  for (const Preset& preset : Presets()) {
    const auto parsed = ParseBarrierText(FormatBarrierText(preset.barrier));
    ASSERT_TRUE(std::holds_alternative<state::ApertureGrid>(parsed)) << preset.name;
    EXPECT_TRUE(std::get<state::ApertureGrid>(parsed) == preset.barrier) << preset.name;
    // Compares addresses, not contents: the lookup must return the entry of the list itself, so
    // two presets sharing a name would fail here.
    ASSERT_EQ(FindPreset(preset.name), &preset);
  }
  EXPECT_EQ(FindPreset("triangle"), nullptr);
}

TEST(CellKeys, TypeTheBarrierColumnByColumnEachFromTheTop) {
  const auto parsed = ParseBarrierText(OneOpenCell(3, 4));
  const std::string keys = CellKeys(std::get<state::ApertureGrid>(parsed));
  ASSERT_EQ(keys.size(), 400U);
  // Two full columns of 20 keys come before column 3, and three cells lie above row 4, so the open
  // cell is key 43. Typing row by row would put it at 62 instead.
  const std::size_t open = (3 - 1) * 20 + (4 - 1);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(keys[k], k == open ? kOpenCellKey : kOpaqueCellKey) << "key " << k;
  }
}

}  // namespace
}  // namespace barriers
