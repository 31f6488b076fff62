/*
 * Checks how a terminal's byte stream becomes PC keys, each a pair of scan and code. Tables of
 * cases go through one helper, which gives every row to a decoder of its own, ends it with a pause
 * and compares the keys in order. Two tests drive the decoder directly instead, because they look
 * at what it holds between calls: bytes that may still turn into a longer key. Such bytes are
 * settled either by the bytes that follow or by the timeout.
 */
#include "platform/terminal/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/pc_keys.h"

namespace platform {
namespace {

using Keys = std::vector<PcKey>;

// A key without a character: the code stays 0 and the scan alone tells which key it is, so Up is
// {72, 0}.
constexpr PcKey Extended(std::uint8_t scan) {
  return {scan, 0};
}
// The cast keeps a byte above 0x7F from becoming negative where char is signed. The scan comes
// from the pc tables, so rows that spell it out, such as {0x25, 'k'}, are the ones that pin it.
PcKey Char(char c) {
  return pc::CharacterKey(static_cast<std::uint8_t>(c));
}

// Feeds the bytes, then (when asked) lets the escape timeout pass.
Keys Decode(std::string_view bytes, bool pause_after = true) {
  TerminalKeyDecoder decoder;
  Keys keys;
  decoder.Feed(bytes, keys);
  // Settles what is still held, such as a lone Escape. Where nothing is held it must add no key,
  // or the rows of plain text would fail.
  if (pause_after) decoder.Timeout(keys);
  return keys;
}

// Both numbers are printed in decimal: {0x25, 'k'} shows as (37,107) and Up as (72,0).
std::string Show(const Keys& keys) {
  std::string text;
  for (const PcKey& k : keys) {
    text += "(" + std::to_string(k.scan) + "," + std::to_string(k.code) + ")";
  }
  return text;
}

struct Case {
  const char* name;
  // A std::string, so that a row can contain a NUL; such rows must give the length, as a bare
  // literal would end at the NUL.
  std::string bytes;
  Keys keys;
};

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Keys keys = Decode(c.bytes);
    // EXPECT lets the remaining rows run after a mismatch. Every failure reports this same line,
    // so the name is what identifies the row.
    EXPECT_EQ(keys, c.keys) << c.name << ": got " << Show(keys) << ", want " << Show(c.keys);
  }
}

// A CR takes the LF right after it into the same Enter, but an LF takes nothing: "\r\r\n" is two
// keys, and so is "\n\r". A control code keeps the scan of its letter's key, so Ctrl-A is {0x1E,
// 1}.
TEST(TerminalKeysTest, TextAndControlCodes) {
  ExpectCases({
      {"digits and point", "12.5", {Char('1'), Char('2'), Char('.'), Char('5')}},
      {"k", "k", {{0x25, 'k'}}},
      {"capital K", "K", {{0x25, 'K'}}},
      {"space", " ", {{0x39, ' '}}},
      {"CR is Enter", "\r", {pc::kEnterKey}},
      {"LF is Enter", "\n", {pc::kEnterKey}},
      {"CR LF is one Enter", "\r\n", {pc::kEnterKey}},
      {"LF CR is two", "\n\r", {pc::kEnterKey, pc::kEnterKey}},
      {"CR CR LF is two", "\r\r\n", {pc::kEnterKey, pc::kEnterKey}},
      {"LF LF is two", "\n\n", {pc::kEnterKey, pc::kEnterKey}},
      {"CR LF between lines", "1\r\n2\r\n", {Char('1'), pc::kEnterKey, Char('2'), pc::kEnterKey}},
      {"DEL is Backspace", "\x7f", {pc::kBackspaceKey}},
      {"BS is Backspace", "\x08", {pc::kBackspaceKey}},
      {"Tab", "\t", {pc::kTabKey}},
      {"Ctrl-A", "\x01", {{0x1E, 1}}},
      {"Ctrl-C read as a key", "\x03", {{0x2E, 3}}},
      {"Ctrl-D", "\x04", {{0x20, 4}}},
      {"Ctrl-Z", "\x1a", {{0x2C, 26}}},
      {"NUL (Ctrl+Space) is the space", std::string(1, '\0'), {Char(' ')}},
      {"NUL between letters", std::string("a\0b", 3), {Char('a'), Char(' '), Char('b')}},
  });
}

// The two UTF-8 bytes of a letter give one key, with scan 0 and the code page byte as its code: C4
// 85 becomes {0, 0xA5}. This is the reverse of an extended key, where the code is 0.
TEST(TerminalKeysTest, Utf8PolishLettersBecomeCodePage852) {
  ExpectCases({
      {"small letters",
       "ąćęłńóśźż",
       {{0, 0xA5},
        {0, 0x86},
        {0, 0xA9},
        {0, 0x88},
        {0, 0xE4},
        {0, 0xA2},
        {0, 0x98},
        {0, 0xAB},
        {0, 0xBE}}},
      {"capitals",
       "ĄĆĘŁŃÓŚŹŻ",
       {{0, 0xA4},
        {0, 0x8F},
        {0, 0xA8},
        {0, 0x9D},
        {0, 0xE3},
        {0, 0xE0},
        {0, 0x97},
        {0, 0x8D},
        {0, 0xBD}}},
  });
}

// Every byte counts, so the keys after a stray one still land on their own
// cells: a byte that is not part of valid UTF-8 is one key with its code, a
// character that code page 852 lacks one key with the substitute code.
TEST(TerminalKeysTest, BytesThatAreNoCharacterOfTheCodePageAreOneKeyEach) {
  const PcKey substitute = Char('?');
  ExpectCases({
      {"raw code page 852 letter", "\x88k", {{0, 0x88}, Char('k')}},
      {"byte never in UTF-8", "\xFF\xC0", {{0, 0xFF}, {0, 0xC0}}},
      {"stray continuation",
       "\x82"
       "a",
       {{0, 0x82}, Char('a')}},
      {"cut off by a byte",
       "\xC5"
       "a",
       {{0, 0xC5}, Char('a')}},
      {"three-byte form cut off by a letter",
       "\xE2\x82"
       "a",
       {{0, 0xE2}, {0, 0x82}, Char('a')}},
      {"cut off by the start of a character", "\xC5\xC4\x85", {{0, 0xC5}, {0, 0xA5}}},
      {"cut off by Escape", "\xC5\x1b[A", {{0, 0xC5}, Extended(72)}},
      {"cut off by the pause", "\xC5", {{0, 0xC5}}},
      {"overlong form", "\xC0\xAF", {{0, 0xC0}, {0, 0xAF}}},
      {"overlong three-byte form", "\xE0\x80\xAF", {{0, 0xE0}, {0, 0x80}, {0, 0xAF}}},
      {"surrogate", "\xED\xA0\x80", {{0, 0xED}, {0, 0xA0}, {0, 0x80}}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {{0, 0xF4}, {0, 0x90}, {0, 0x80}, {0, 0x80}}},
      {"euro sign",
       "\xE2\x82\xAC"
       "a",
       {substitute, Char('a')}},
      {"CJK letter", "中", {substitute}},
      {"letter outside the code page", "à", {substitute}},
      {"four-byte character", "\xF0\x9F\x98\x80", {substitute}},
  });
  EXPECT_NE(pc::kSubstituteCode, ' ') << "a substitute must never open a cell";
}

// The number after the semicolon is 1 plus the modifiers: Shift 1, Alt 2, Ctrl 4. So 5 is Ctrl and
// turns Left from 75 into 115, and 3 is Alt and turns Up from 72 into 152. Shift leaves the arrow
// as it is.
TEST(TerminalKeysTest, CursorAndEditingKeys) {
  ExpectCases({
      {"Up", "\x1b[A", {Extended(72)}},
      {"Down", "\x1b[B", {Extended(80)}},
      {"Right", "\x1b[C", {Extended(77)}},
      {"Left", "\x1b[D", {Extended(75)}},
      {"Up, application mode", "\x1bOA", {Extended(72)}},
      {"Home", "\x1b[H", {Extended(71)}},
      {"End", "\x1b[F", {Extended(79)}},
      {"Home, SS3", "\x1bOH", {Extended(71)}},
      {"End, SS3", "\x1bOF", {Extended(79)}},
      {"Home, vt", "\x1b[1~", {Extended(71)}},
      {"Insert", "\x1b[2~", {Extended(82)}},
      {"Delete", "\x1b[3~", {Extended(83)}},
      {"End, vt", "\x1b[4~", {Extended(79)}},
      {"PageUp", "\x1b[5~", {Extended(73)}},
      {"PageDown", "\x1b[6~", {Extended(81)}},
      {"Home, rxvt", "\x1b[7~", {Extended(71)}},
      {"End, rxvt", "\x1b[8~", {Extended(79)}},
      {"Ctrl+Left", "\x1b[1;5D", {Extended(115)}},
      {"Ctrl+Right", "\x1b[1;5C", {Extended(116)}},
      {"Alt+Up", "\x1b[1;3A", {Extended(152)}},
      {"Shift+Up is Up", "\x1b[1;2A", {Extended(72)}},
      {"Ctrl+Delete", "\x1b[3;5~", {Extended(147)}},
      {"Alt+PageDown", "\x1b[6;3~", {Extended(161)}},
      {"Ctrl+Insert, rxvt", "\x1b[2^", {Extended(146)}},
      {"Shift+Tab", "\x1b[Z", {pc::kShiftTabKey}},
      {"keypad Enter", "\x1bOM", {pc::kEnterKey}},
      {"two keys in a row", "\x1b[A\x1b[B", {Extended(72), Extended(80)}},
  });
}

// F1 to F10 run from 59 to 68, but F11 and F12 are 133 and 134, so no single offset covers them:
// Alt adds 45 to F4 (62 to 107) and 6 to F12 (134 to 140). With Ctrl and Alt together (7 = 1 + 2 +
// 4), Alt wins.
TEST(TerminalKeysTest, FunctionKeys) {
  ExpectCases({
      {"F1", "\x1bOP", {Extended(59)}},
      {"F2", "\x1bOQ", {Extended(60)}},
      {"F3", "\x1bOR", {Extended(61)}},
      {"F4", "\x1bOS", {Extended(62)}},
      {"F1 vt", "\x1b[11~", {Extended(59)}},
      {"F4 vt", "\x1b[14~", {Extended(62)}},
      {"F5", "\x1b[15~", {Extended(63)}},
      {"F6", "\x1b[17~", {Extended(64)}},
      {"F7", "\x1b[18~", {Extended(65)}},
      {"F8", "\x1b[19~", {Extended(66)}},
      {"F9", "\x1b[20~", {Extended(67)}},
      {"F10", "\x1b[21~", {Extended(68)}},
      {"F11", "\x1b[23~", {Extended(133)}},
      {"F12", "\x1b[24~", {Extended(134)}},
      {"F1 Linux", "\x1b[[A", {Extended(59)}},
      {"F5 Linux", "\x1b[[E", {Extended(63)}},
      {"Shift+F1", "\x1b[1;2P", {Extended(84)}},
      {"Ctrl+F5", "\x1b[15;5~", {Extended(98)}},
      {"Alt+F1", "\x1b[1;3P", {Extended(104)}},
      {"Alt+F4", "\x1b[1;3S", {Extended(107)}},
      {"Alt+F12", "\x1b[24;3~", {Extended(140)}},
      {"Meta counts as Alt", "\x1b[1;9S", {Extended(107)}},
      {"Ctrl+Alt+F4 is Alt+F4", "\x1b[1;7S", {Extended(107)}},
  });
}

// Escape before a character gives that key's scan with code 0, so upper and lower case come out
// alike. O and [ also open longer sequences, so Alt+O and Alt+[ are known only after a pause or a
// byte that fits no sequence. The literals are split because \x1bd would be read as one longer hex
// escape.
TEST(TerminalKeysTest, AltCombinations) {
  ExpectCases({
      {"Alt+D",
       "\x1b"
       "d",
       {Extended(32)}},
      {"Alt+Shift+D",
       "\x1b"
       "D",
       {Extended(32)}},
      {"Alt+K", "\x1bk", {Extended(37)}},
      {"Alt+1",
       "\x1b"
       "1",
       {Extended(120)}},
      {"Alt+0",
       "\x1b"
       "0",
       {Extended(129)}},
      {"Alt+=", "\x1b=", {Extended(131)}},
      {"Alt+O after the pause", "\x1bO", {Extended(24)}},
      {"Alt+O then a letter", "\x1bOk", {Extended(24), Char('k')}},
      {"Alt+[ after the pause", "\x1b[", {Extended(0x1A)}},
  });
}

// Where the next byte has no Alt form, Escape is a key of its own and the byte is decoded afresh.
// In "\x1b\x1b[A" the first Escape is settled by the second, which then opens the arrow.
TEST(TerminalKeysTest, EscapeKeyAlone) {
  ExpectCases({
      {"after the pause", "\x1b", {pc::kEscapeKey}},
      {"twice", "\x1b\x1b", {pc::kEscapeKey, pc::kEscapeKey}},
      {"then Enter", "\x1b\r", {pc::kEscapeKey, pc::kEnterKey}},
      {"then space is Alt+Space: the space alone", "\x1b ", {Char(' ')}},
      {"Alt+Space twice", "\x1b \x1b ", {Char(' '), Char(' ')}},
      {"Escape then Alt+Space", "\x1b\x1b ", {pc::kEscapeKey, Char(' ')}},
      {"then Backspace", "\x1b\x7f", {pc::kEscapeKey, pc::kBackspaceKey}},
      {"then a Polish letter", "\x1b\xC4\x85", {pc::kEscapeKey, {0, 0xA5}}},
      {"then a cursor key", "\x1b\x1b[A", {pc::kEscapeKey, Extended(72)}},
  });
}

// The trailing letter shows that decoding resumes right after the dropped sequence, with none of
// its bytes leaking out as text. An Enter that cuts a sequence off still counts. A sequence with
// parameters leaves nothing after a pause, unlike a bare "\x1b[", which is Alt+[.
TEST(TerminalKeysTest, UnknownAndBrokenSequencesGiveNothing) {
  ExpectCases({
      {"unknown final", "\x1b[1;5Xa", {Char('a')}},
      {"unknown number", "\x1b[99~a", {Char('a')}},
      {"private parameter", "\x1b[?1;2ca", {Char('a')}},
      {"too many parameters", "\x1b[1;2;3;4;5Aa", {Char('a')}},
      {"huge parameter", "\x1b[99999999~a", {Char('a')}},
      {"bracketed paste marker", "\x1b[200~x\x1b[201~", {Char('x')}},
      {"cut off by Enter", "\x1b[1;\r", {pc::kEnterKey}},
      {"cut off by the pause", "\x1b[1;5", {}},
      {"endless parameters", "\x1b[" + std::string(40, '1') + "Aa", {Char('a')}},
      {"Linux form broken", "\x1b[[Za", {Char('Z'), Char('a')}},
  });
}

// Without a pause nothing is settled: the same bytes split anywhere give the
// same keys, so redirected input replays exactly what a terminal typed.
TEST(TerminalKeysTest, SplitInputGivesTheSameKeys) {
  // Holds a boundary of each kind to cut at: inside escape sequences, between CR and LF, inside
  // characters and beside stray bytes. It ends on an unfinished character, which the timeout has
  // to settle.
  const std::string session =
      "1\x1b[A\x1bOS\xC5\x82\x1b"
      "d\r\n\x1b[1;3S\x1b\x1b"
      "x\x7f"
      "ó\xE2\x82"
      "z\x88€\xC5";
  const Keys whole = Decode(session);
  // Both ends are included, so an empty first or second piece is fed too and must change nothing.
  for (std::size_t cut = 0; cut <= session.size(); ++cut) {
    TerminalKeyDecoder decoder;
    Keys keys;
    decoder.Feed(std::string_view(session).substr(0, cut), keys);
    decoder.Feed(std::string_view(session).substr(cut), keys);
    // Only after both pieces: a timeout between them would settle a cut sequence early, making
    // Escape, [ and A out of an arrow.
    decoder.Timeout(keys);
    EXPECT_EQ(keys, whole) << "cut at " << cut;
  }
}

// One decoder and one list serve all the steps, so the keys add up. Alt+F4 arrives in three pieces
// and stays pending until its final S; the lone 0xC5 is pending too, until the timeout releases it
// as a key.
TEST(TerminalKeysTest, PendingTellsWhenAPauseWouldMatter) {
  TerminalKeyDecoder decoder;
  Keys keys;
  decoder.Feed("a", keys);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("\x1b", keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("[1;", keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Feed("3S", keys);
  EXPECT_FALSE(decoder.Pending());
  decoder.Feed("\xC5", keys);
  EXPECT_TRUE(decoder.Pending());
  decoder.Timeout(keys);
  EXPECT_FALSE(decoder.Pending());
  EXPECT_EQ(keys, (Keys{Char('a'), Extended(107), {0, 0xC5}}));
}

}  // namespace
}  // namespace platform
