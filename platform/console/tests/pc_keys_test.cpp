/*
 * Checks how characters, named keys and Alt or Ctrl combinations become PcKey pairs of a scan code
 * and a character code. Most tests walk a table of expected pairs through one mapping function.
 * The last test compares the mappings with each other, because keys whose character code is 0 can
 * be told apart by their scan code alone.
 */
#include "platform/console/pc_keys.h"

#include <gtest/gtest.h>

#include <set>

namespace platform::pc {
namespace {

TEST(PcKeysTest, CharacterKeysCarryTheirKeysScanCode) {
  struct Case {
    std::uint8_t code = 0;
    PcKey key;
  };
  // The scan code names the physical key and the second value the character, so "1" and "!" share
  // 0x02 and differ only in the second.
  const Case cases[] = {
      {'a', {0x1E, 'a'}},
      {'A', {0x1E, 'A'}},
      {'k', {0x25, 'k'}},
      {'K', {0x25, 'K'}},
      {'z', {0x2C, 'z'}},
      {'1', {0x02, '1'}},
      {'!', {0x02, '!'}},
      {'0', {0x0B, '0'}},
      {' ', {0x39, ' '}},
      {'#', {0x04, '#'}},
      {'/', {0x35, '/'}},
      {'?', {0x35, '?'}},
      {'\\', {0x2B, '\\'}},
      {'`', {0x29, '`'}},
      {'~', {0x29, '~'}},
      // Control codes: the key that types them.
      {8, kBackspaceKey},
      {9, kTabKey},
      {13, kEnterKey},
      {27, kEscapeKey},
      {1, {0x1E, 1}},
      {3, {0x2E, 3}},
      {4, {0x20, 4}},
      {26, {0x2C, 26}},
      {28, {0x2B, 28}},
      {31, {0x0C, 31}},
      {0, kCtrlAtKey},
      // Letters above 127 have no key of their own on the US layout.
      {0xA5, {0, 0xA5}},
      {0x88, {0, 0x88}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CharacterKey(c.code), c.key) << "code " << int{c.code};
  }
}

TEST(PcKeysTest, NamedKeysWithModifiers) {
  struct Case {
    NamedKey key = NamedKey::kF1;
    Modifiers modifiers;
    std::uint8_t scan = 0;
  };
  const Modifiers none{};
  const Modifiers shift{.shift = true};
  const Modifiers ctrl{.ctrl = true};
  const Modifiers alt{.alt = true};
  // Each modifier selects its own code: F1 is 59 plain, 84 with Shift, 94 with Ctrl and 104 with
  // Alt. When two are held, Alt wins over Ctrl (F4 gives 107) and Ctrl over Shift (F2 gives 95).
  // Shift leaves Up at its plain 72.
  const Case cases[] = {
      {NamedKey::kF1, none, 59},
      {NamedKey::kF10, none, 68},
      {NamedKey::kF11, none, 133},
      {NamedKey::kF12, none, 134},
      {NamedKey::kF1, shift, 84},
      {NamedKey::kF12, shift, 136},
      {NamedKey::kF1, ctrl, 94},
      {NamedKey::kF12, ctrl, 138},
      {NamedKey::kF1, alt, 104},
      {NamedKey::kF4, alt, 107},
      {NamedKey::kF12, alt, 140},
      {NamedKey::kUp, none, 72},
      {NamedKey::kDown, none, 80},
      {NamedKey::kLeft, none, 75},
      {NamedKey::kRight, none, 77},
      {NamedKey::kHome, none, 71},
      {NamedKey::kEnd, none, 79},
      {NamedKey::kPageUp, none, 73},
      {NamedKey::kPageDown, none, 81},
      {NamedKey::kInsert, none, 82},
      {NamedKey::kDelete, none, 83},
      {NamedKey::kUp, shift, 72},
      {NamedKey::kLeft, ctrl, 115},
      {NamedKey::kRight, ctrl, 116},
      {NamedKey::kHome, ctrl, 119},
      {NamedKey::kPageUp, ctrl, 132},
      {NamedKey::kDelete, alt, 163},
      {NamedKey::kUp, alt, 152},
      {NamedKey::kF4, {.ctrl = true, .alt = true}, 107},
      {NamedKey::kF2, {.shift = true, .ctrl = true}, 95},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NamedKeyCode(c.key, c.modifiers), (PcKey{c.scan, 0}))
        << "key " << static_cast<int>(c.key);
  }
}

TEST(PcKeysTest, AltKeysAreExtended) {
  struct Case {
    std::uint8_t ascii;
    std::uint8_t scan;
  };
  // Shift makes no difference under Alt, so "1" and "!" both give 120. Digits have Alt codes of
  // their own, unlike letters, which keep the scan code of their key: "d" gives 32, or 0x20.
  const Case cases[] = {{'d', 32},   {'D', 32},   {'k', 37},  {'q', 16},  {'m', 50},
                        {'1', 120},  {'9', 128},  {'0', 129}, {'-', 130}, {'=', 131},
                        {'[', 0x1A}, {'/', 0x35}, {'!', 120}};
  for (const Case& c : cases) {
    EXPECT_EQ(AltKey(c.ascii), (PcKey{c.scan, 0})) << c.ascii;
  }
  // The result is empty for a character that has no Alt code.
  EXPECT_FALSE(AltKey(' '));
  EXPECT_FALSE(AltKey(0xA5));
  EXPECT_FALSE(AltKey('\r'));
}

TEST(PcKeysTest, CtrlKeysGiveControlCodes) {
  EXPECT_EQ(CtrlKey('a'), (PcKey{0x1E, 1}));
  EXPECT_EQ(CtrlKey('C'), (PcKey{0x2E, 3}));
  EXPECT_EQ(CtrlKey('z'), (PcKey{0x2C, 26}));
  // The code is 27, the same as Esc, but the scan code is that of the bracket key.
  EXPECT_EQ(CtrlKey('['), (PcKey{0x1A, 27}));
  EXPECT_EQ(CtrlKey('2'), kCtrlAtKey);
  EXPECT_FALSE(CtrlKey('1'));
  EXPECT_FALSE(CtrlKey(' '));
}

// Two different keys never share a code: ReadKey could not tell them apart.
TEST(PcKeysTest, EveryNamedKeyCombinationIsDistinct) {
  std::set<std::uint8_t> seen;
  const Modifiers combinations[] = {{}, {.ctrl = true}, {.alt = true}};
  // The loop needs enumerators numbered from 0 without gaps, and a key added after kDelete would
  // go unchecked.
  for (int k = 0; k <= static_cast<int>(NamedKey::kDelete); ++k) {
    for (const Modifiers& m : combinations) {
      const PcKey key = NamedKeyCode(static_cast<NamedKey>(k), m);
      EXPECT_TRUE(seen.insert(key.scan).second) << "key " << k << " scan " << int{key.scan};
    }
  }
  // Shift is checked for the function keys alone, since Shift+Up has the same code as Up and would
  // count as a repeat.
  for (int k = 0; k <= static_cast<int>(NamedKey::kF12); ++k) {
    EXPECT_TRUE(seen.insert(NamedKeyCode(static_cast<NamedKey>(k), {.shift = true}).scan).second);
  }
  for (std::uint8_t c = '!'; c < 0x7F; ++c) {
    if (auto key = AltKey(c)) {
      // Looked up but not inserted, because Alt+d and Alt+D share a code on purpose.
      EXPECT_EQ(seen.count(key->scan), 0u) << "Alt+" << c;
    }
  }
}

}  // namespace
}  // namespace platform::pc
