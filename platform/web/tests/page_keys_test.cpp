/*
 * Checks MeaningOf against a table of browser key events. Each row pairs a KeyEvent with the
 * KeyMeaning expected of it, which is either a PC key built by a small helper or one of two
 * constants, for nothing and for Ctrl-Break. A single loop puts the rows through MeaningOf and
 * compares the results whole, so the key and the break flag are checked together. The rows share
 * no state, so a new one can go anywhere in the table.
 */
#include "page_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/console/pc_keys.h"

namespace platform::web {
namespace {

// A row's name is used only in the failure message, so it has to tell the row apart from the
// others. Modifiers that a row leaves out of its event keep their default, not held.
struct Case {
  const char* name;
  KeyEvent event;
  KeyMeaning meaning;
};

// An expected key press; is_break stays false by its default. A code of 0 leaves the key to be
// told by its scan number alone, as F1 with 59 and 0, while the Polish letters have scan 0 and
// only their character code, as ł with 0 and 0x88.
KeyMeaning Key(std::uint8_t scan, std::uint8_t code) {
  return {.key = PcKey{scan, code}};
}
const KeyMeaning kNothing{};
const KeyMeaning kBreak{.key = std::nullopt, .is_break = true};

TEST(PageKeysTest, EachKindOfKeyAsTheWindowGivesIt) {
  // The Ctrl rows for letters and the bracket expect the low five bits of the character: C is 0x43
  // and gives 3, [ is 0x5B and gives 27. The last row holds the first byte of a two-byte UTF-8
  // character without its second.
  const std::vector<Case> cases = {
      {"letter", {.key = "k", .code = "KeyK"}, Key(0x25, 'k')},
      {"capital", {.key = "K", .code = "KeyK", .shift = true}, Key(0x25, 'K')},
      {"digit", {.key = "5", .code = "Digit5"}, Key(0x06, '5')},
      {"keypad digit", {.key = "5", .code = "Numpad5"}, Key(0x06, '5')},
      {"point", {.key = ".", .code = "Period"}, Key(0x34, '.')},
      {"shifted sign", {.key = "#", .code = "Digit3", .shift = true}, Key(0x04, '#')},
      {"space", {.key = " ", .code = "Space"}, Key(0x39, ' ')},
      {"Alt+space", {.key = " ", .code = "Space", .alt = true}, Key(0x39, ' ')},
      {"Ctrl+space", {.key = " ", .code = "Space", .ctrl = true}, Key(0x39, ' ')},
      // AltGr types the Polish letters; some systems report it as Ctrl+Alt.
      {"AltGr+l", {.key = "ł", .code = "KeyL", .alt_graph = true}, Key(0, 0x88)},
      {"AltGr+a as Ctrl+Alt",
       {.key = "ą", .code = "KeyA", .ctrl = true, .alt = true, .alt_graph = true},
       Key(0, 0xA5)},
      {"AltGr+Z", {.key = "Ż", .code = "KeyZ", .shift = true, .alt_graph = true}, Key(0, 0xBD)},
      {"letter outside the code page", {.key = "€", .code = "KeyE", .alt_graph = true}, kNothing},
      {"Enter", {.key = "Enter", .code = "Enter"}, Key(0x1C, 13)},
      {"keypad Enter", {.key = "Enter", .code = "NumpadEnter"}, Key(0x1C, 13)},
      {"Ctrl+Enter", {.key = "Enter", .code = "Enter", .ctrl = true}, Key(0x1C, 10)},
      {"Escape", {.key = "Escape", .code = "Escape"}, Key(0x01, 27)},
      {"Backspace", {.key = "Backspace", .code = "Backspace"}, Key(0x0E, 8)},
      {"Tab", {.key = "Tab", .code = "Tab"}, Key(0x0F, 9)},
      {"Shift+Tab", {.key = "Tab", .code = "Tab", .shift = true}, Key(0x0F, 0)},
      {"F1", {.key = "F1", .code = "F1"}, Key(59, 0)},
      {"Shift+F1", {.key = "F1", .code = "F1", .shift = true}, Key(84, 0)},
      {"Alt+F4", {.key = "F4", .code = "F4", .alt = true}, Key(107, 0)},
      {"F12", {.key = "F12", .code = "F12"}, Key(134, 0)},
      {"Up", {.key = "ArrowUp", .code = "ArrowUp"}, Key(72, 0)},
      {"keypad 8 without NumLock", {.key = "ArrowUp", .code = "Numpad8"}, Key(72, 0)},
      {"Ctrl+Left", {.key = "ArrowLeft", .code = "ArrowLeft", .ctrl = true}, Key(115, 0)},
      {"Delete", {.key = "Delete", .code = "Delete"}, Key(83, 0)},
      {"Alt+D", {.key = "d", .code = "KeyD", .alt = true}, Key(0x20, 0)},
      {"Alt+D on a layout that types a sign",
       {.key = "∂", .code = "KeyD", .alt = true},
       Key(0x20, 0)},
      {"Alt+1", {.key = "1", .code = "Digit1", .alt = true}, Key(120, 0)},
      {"Alt+-", {.key = "-", .code = "Minus", .alt = true}, Key(130, 0)},
      {"Ctrl+C", {.key = "c", .code = "KeyC", .ctrl = true}, Key(0x2E, 3)},
      {"Ctrl+Shift+A", {.key = "A", .code = "KeyA", .shift = true, .ctrl = true}, Key(0x1E, 1)},
      {"Ctrl+[", {.key = "[", .code = "BracketLeft", .ctrl = true}, Key(0x1A, 27)},
      {"Ctrl+2", {.key = "2", .code = "Digit2", .ctrl = true}, Key(0x03, 0)},
      {"Ctrl+Pause", {.key = "Cancel", .code = "Pause", .ctrl = true}, kBreak},
      {"Ctrl+Pause reported as Pause", {.key = "Pause", .code = "Pause", .ctrl = true}, kBreak},
      {"Ctrl+ScrollLock", {.key = "ScrollLock", .code = "ScrollLock", .ctrl = true}, kBreak},
      {"Pause alone", {.key = "Pause", .code = "Pause"}, kNothing},
      {"Shift alone", {.key = "Shift", .code = "ShiftLeft", .shift = true}, kNothing},
      {"dead key", {.key = "Dead", .code = "Quote"}, kNothing},
      {"Ctrl+1 has no code", {.key = "1", .code = "Digit1", .ctrl = true}, kNothing},
      {"two characters", {.key = "ab", .code = ""}, kNothing},
      {"not UTF-8", {.key = "\xC5", .code = ""}, kNothing},
  };
  for (const Case& c : cases) {
    const KeyMeaning meaning = MeaningOf(c.event);
    // EXPECT rather than ASSERT, so one wrong row does not hide those after it. In the message -1
    // stands for no key, which no byte passed to Key can equal.
    EXPECT_EQ(meaning, c.meaning) << c.name << ": got break " << meaning.is_break << " key "
                                  << (meaning.key ? int{meaning.key->scan} : -1) << ","
                                  << (meaning.key ? int{meaning.key->code} : -1);
  }
}

}  // namespace
}  // namespace platform::web
