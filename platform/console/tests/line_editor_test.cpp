/*
 * Types scripted keys into a LineReader and compares the line it holds, the echo on the captured
 * console and the tokens or numbers read from it. The fixture owns the reader and the captured
 * output, while the keys reach the editor through shared keyboard state, which is why no call
 * passes them on. The derived fixtures test the reads built on line editing, which edit a new line
 * only once the old one has no token left.
 */
#include "platform/console/line_editor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/pc_keys.h"
#include "platform/stop/stop.h"
#include "test_support/console.h"

namespace platform {
namespace {

using test_support::CapturedOutput;
using test_support::ScriptedKeys;

std::string LineOf(const LineReader& reader) {
  const auto line = reader.Line();
  return {line.begin(), line.end()};
}

class LineEditorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyboard(); }
  void TearDown() override { ResetKeyboard(); }

  // One line edited from the scripted keys: what the buffer holds and what
  // was echoed.
  struct Edited {
    std::string line;
    std::string echo;
  };
  // The editor is not handed `keys`; asking for them makes the caller have a script in place
  // first. Clearing the output limits the echo to this line, while the reader is left as it was,
  // so recall still sees the line edited before.
  Edited Edit(ScriptedKeys& keys) {
    (void)keys;
    output_.Clear();
    reader_.EditLine();
    return {LineOf(reader_), output_.text()};
  }

  // A result of -1 means the edit ended without a stop.
  int StopStatusOfEdit() {
    try {
      reader_.EditLine();
    } catch (const ExitStop& stop) {
      return stop.exit_status();
    }
    return -1;
  }

  CapturedOutput output_;
  LineReader reader_;
};

TEST_F(LineEditorTest, EditingKeys) {
  struct Case {
    const char* name;
    std::string typed;  // code page 852 codes, one key each
    std::string line;
    std::string echo;
  };
  // A literal is split after a hex escape when a hex digit follows: "\x13" joined to "3" would be
  // read as one escape, \x133. The line keeps code page 852 bytes while the echo is UTF-8, so \xA5
  // comes back as "ą".
  const Case cases[] = {
      {"plain", "100\r", "100\r\n", "100\r\n"},
      {"empty", "\r", "\r\n", "\r\n"},
      {"Backspace", "12\b3\r", "13\r\n", "12\b \b3\r\n"},
      {"Ctrl-S",
       "12\x13"
       "3\r",
       "13\r\n", "12\b \b3\r\n"},
      {"Backspace on nothing", "\b\b1\r", "1\r\n", "1\r\n"},
      {"Esc",
       "12\x1b"
       "34\r",
       "34\r\n", "12\b \b\b \b34\r\n"},
      {"Ctrl-A",
       "12\x01"
       "5\r",
       "5\r\n", "12\b \b\b \b5\r\n"},
      {"ignored control codes",
       "1\x1a\x03\t\x02\x7\x1c"
       "2\r",
       "12\r\n", "12\r\n"},
      {"Ctrl-D and Ctrl-F recall nothing on the first line",
       "\x04\x06"
       "7\r",
       "7\r\n", "7\r\n"},
      {"codes 32 to 255", " \x7f\xA5\xFF\r", " \x7f\xA5\xFF\r\n",
       " \x7f"
       "ą\u00a0\r\n"},
  };
  for (const Case& c : cases) {
    LineReader fresh;
    // A new reader has no previous line. Otherwise the Ctrl-D and Ctrl-F case would recall what
    // the case before it typed.
    reader_ = fresh;
    ScriptedKeys keys;
    keys.Type(c.typed);
    const Edited edited = Edit(keys);
    EXPECT_EQ(edited.line, c.line) << c.name;
    EXPECT_EQ(edited.echo, c.echo) << c.name;
  }
}

TEST_F(LineEditorTest, ExtendedKeysAreIgnoredWithBothCodes) {
  ScriptedKeys keys;
  // Alt+D gives 0 and 32, a blank that must not reach the line; Alt+F4 gives
  // 0 and "k".
  keys.Type("1").Press(*pc::AltKey('d')).Press(pc::NamedKeyCode(pc::NamedKey::kF4, {.alt = true}));
  // Left arrives as 0 and 75, and 75 is also the code of "K", so a reader that skipped only the 0
  // would put a letter in the line.
  keys.Press(pc::NamedKeyCode(pc::NamedKey::kLeft)).Press(pc::kCtrlAtKey).Type("2\r");
  const Edited edited = Edit(keys);
  EXPECT_EQ(edited.line, "12\r\n");
  EXPECT_EQ(edited.echo, "12\r\n");
}

// Recall goes by position in the line, not from the start of the old one: after "ab", Ctrl-D
// brings back the third character, "3", and Ctrl-F the remaining "45", giving "ab345".
TEST_F(LineEditorTest, RecallBringsBackThePreviousLine) {
  ScriptedKeys keys;
  keys.Type("12345\r");
  Edit(keys);
  struct Case {
    const char* name;
    std::string typed;
    std::string line;
  };
  // Each case edits a line after "12345".
  const Case cases[] = {
      {"Ctrl-F all", "\x06\r", "12345\r\n"},
      {"Ctrl-D one at a time", "\x04\x04\r", "12\r\n"},
      {"over typed characters", "ab\x04\x06\r", "ab345\r\n"},
      {"nothing beyond its end", "abcdef\x04\x06\r", "abcdef\r\n"},
  };
  // Every edit replaces the line that can be recalled, so each case starts from this copy, taken
  // just after "12345".
  LineReader after_first = reader_;
  for (const Case& c : cases) {
    reader_ = after_first;
    ScriptedKeys line;
    line.Type(c.typed);
    EXPECT_EQ(Edit(line).line, c.line) << c.name;
  }
}

TEST_F(LineEditorTest, RecallFollowsTheLastLineOnly) {
  ScriptedKeys keys;
  // One script serves three edits, each ending at its own Enter. The "345" of the longer first
  // line must not reappear behind "ab".
  keys.Type("12345\r").Type("ab\r").Type("\x06\r");
  Edit(keys);
  Edit(keys);
  const Edited third = Edit(keys);
  EXPECT_EQ(third.line, "ab\r\n");
  EXPECT_EQ(third.echo, "ab\r\n");
}

TEST_F(LineEditorTest, ALineHoldsAtMost126Characters) {
  ScriptedKeys keys;
  // Of 130 characters the last four are dropped without an echo. Backspace then removes the 126th
  // and makes room for "y": 125 + 1 characters and the two line-end codes fill the 128 bytes of
  // the buffer.
  keys.Type(std::string(130, 'x') + "\b" + "y\r");
  const Edited edited = Edit(keys);
  EXPECT_EQ(edited.line, std::string(125, 'x') + "y\r\n");
  EXPECT_EQ(edited.line.size(), LineReader::kBufferSize);
  EXPECT_EQ(edited.echo, std::string(126, 'x') + "\b \by\r\n");
}

TEST_F(LineEditorTest, RecallStopsAt126Too) {
  ScriptedKeys keys;
  // The first Ctrl-F fills the line to 126, so the second finds nothing to add and "z" has no
  // room.
  keys.Type(std::string(126, 'a') + "\r").Type("\x06\x06z\r");
  Edit(keys);
  EXPECT_EQ(Edit(keys).line, std::string(126, 'a') + "\r\n");
}

TEST_F(LineEditorTest, CtrlBreakInsideTheLineStops) {
  ScriptedKeys keys;
  // The break takes its turn in the queue: "12" is echoed before it, and the "3" behind it is not.
  keys.Type("12").PressBreak().Type("3\r");
  output_.Clear();
  EXPECT_EQ(StopStatusOfEdit(), kExitBreak);
  EXPECT_EQ(output_.text(), "12^C\r\n");
}

TEST_F(LineEditorTest, InputUsedUpInsideTheLineStopsAsCtrlBreak) {
  ScriptedKeys keys;
  // Without an Enter the script runs dry in the middle of the line, which ends in a stop instead
  // of a wait for more keys.
  keys.Type("10");
  output_.Clear();
  EXPECT_EQ(StopStatusOfEdit(), kExitBreak);
  EXPECT_EQ(output_.text(), "10^C\r\n");
}

class TokenTest : public LineEditorTest {
 protected:
  std::string Next() { return std::string(reader_.NextToken()); }
};

TEST_F(TokenTest, OneLineAnswersTwoReads) {
  ScriptedKeys keys;
  keys.Type("100 50\r");
  EXPECT_EQ(Next(), "100");
  EXPECT_EQ(Next(), "50");
  // The second token came from the rest of the first line; editing another line would have found
  // no keys and stopped.
  EXPECT_TRUE(keys.Exhausted());
  EXPECT_EQ(output_.text(), "100 50\r\n");
}

TEST_F(TokenTest, EmptyAndBlankLinesAreSkipped) {
  ScriptedKeys keys;
  keys.Type("\r   \r  100  \r");
  EXPECT_EQ(Next(), "100");
  EXPECT_EQ(output_.text(), "\r\n   \r\n  100  \r\n");
}

TEST_F(TokenTest, TheRestOfTheLineWaitsForTheNextRead) {
  ScriptedKeys keys;
  keys.Type("100 abc x\r").Type("7\r");
  EXPECT_EQ(Next(), "100");
  EXPECT_EQ(Next(), "abc");
  // The position counts from the start of the line: 3 for "100", 1 for the blank and 3 for "abc".
  EXPECT_EQ(reader_.Position(), 7u);
  EXPECT_EQ(Next(), "x");
  EXPECT_EQ(Next(), "7");
}

TEST_F(TokenTest, ATokenTakesAtMost64Characters) {
  ScriptedKeys keys;
  // A longer run is cut, not rejected: the 36 characters left over become the next token although
  // no blank stands between.
  keys.Type(std::string(100, '9') + "\r");
  EXPECT_EQ(Next(), std::string(64, '9'));
  EXPECT_EQ(Next(), std::string(36, '9'));
}

TEST_F(TokenTest, CodesAbove127AreTokenCharacters) {
  ScriptedKeys keys;
  keys.Type(
      "1\xA5"
      "2 \xFF"
      "3\r");
  EXPECT_EQ(Next(),
            "1\xA5"
            "2");
  EXPECT_EQ(Next(),
            "\xFF"
            "3");
}

class ReadRealTest : public LineEditorTest {
 protected:
  // The value read, or nothing when the reader rejects the token.
  std::optional<double> Read() {
    // Starting from 99 shows that the reader itself stores the 0 on a rejection.
    Real6 value = Real6::FromInt(99);
    if (!reader_.ReadReal(value)) {
      EXPECT_TRUE(value.IsZero()) << "a rejected number leaves 0";
      return std::nullopt;
    }
    return value.ToDouble();
  }
};

TEST_F(ReadRealTest, OneNumberALineOrBothOnOne) {
  ScriptedKeys keys;
  keys.Type("100\r50\r").Type("100 50\r");
  EXPECT_EQ(Read(), 100.0);
  EXPECT_EQ(Read(), 50.0);
  EXPECT_EQ(Read(), 100.0);
  EXPECT_EQ(Read(), 50.0);
  EXPECT_TRUE(keys.Exhausted());
}

TEST_F(ReadRealTest, ABadSecondTokenIsFoundWithoutANewLine) {
  ScriptedKeys keys;
  keys.Type("100 abc\r");
  EXPECT_EQ(Read(), 100.0);
  EXPECT_EQ(Read(), std::nullopt);
  EXPECT_EQ(output_.text(), "100 abc\r\n");
}

TEST_F(ReadRealTest, TokensTheReaderRejects) {
  // A token is rejected as a whole even when it starts like a number, as "12abc" does. "1e39" is
  // well formed but too large.
  for (const char* token : {"12abc", "1,5", "1e39", "abc", "1e", "1e64", "-", "12a", "--1"}) {
    reader_ = LineReader{};
    ScriptedKeys keys;
    keys.Type(std::string(token) + "\r");
    EXPECT_EQ(Read(), std::nullopt) << token;
  }
}

TEST_F(ReadRealTest, NumbersOutsideThePromptsRangesAreTakenAsTheyAre) {
  struct Case {
    const char* typed;
    double value;
  };
  // Only the form and the largest size are checked here. A number too small to hold, such as
  // 1e-50, is accepted as 0.
  const Case cases[] = {{"0.5", 0.5}, {"1000", 1000.0},  {"-3", -3.0}, {".5", 0.5},
                        {"5.", 5.0},  {"-2.5e1", -25.0}, {"0", 0.0},   {"1e-50", 0.0}};
  for (const Case& c : cases) {
    reader_ = LineReader{};
    ScriptedKeys keys;
    keys.Type(std::string(c.typed) + "\r");
    EXPECT_EQ(Read(), c.value) << c.typed;
  }
}

TEST_F(ReadRealTest, TheConsolesOwnReaderKeepsTheRestOfTheLine) {
  // The free ReadReal uses a reader that outlives the fixture, so it is reset at both ends to keep
  // unread text from passing between tests.
  ResetConsoleInput();
  ScriptedKeys keys;
  keys.Type("7 8 9\r");
  Real6 value;
  ASSERT_TRUE(ReadReal(value));
  EXPECT_EQ(value, Real6::FromInt(7));
  ASSERT_TRUE(ReadReal(value));
  EXPECT_EQ(value, Real6::FromInt(8));
  // The "9" is still unread here; without the reset the next read would return it instead of 10.
  ResetConsoleInput();
  keys.Type("10\r");
  ASSERT_TRUE(ReadReal(value));
  EXPECT_EQ(value, Real6::FromInt(10)) << "after the reset the rest of the line is gone";
  ResetConsoleInput();
}

TEST_F(ReadRealTest, CtrlBreakWhileReadingANumberStops) {
  ScriptedKeys keys;
  // The empty first line is skipped, so the break arrives while the same read is editing its
  // second line.
  keys.Type("\r1").PressBreak();
  int status = -1;
  try {
    Read();
  } catch (const ExitStop& stop) {
    status = stop.exit_status();
  }
  EXPECT_EQ(status, kExitBreak);
  EXPECT_EQ(output_.text(), "\r\n1^C\r\n");
}

}  // namespace
}  // namespace platform
