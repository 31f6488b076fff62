/*
 * Builds PC keys, each a scan code with a character code, from characters, named keys and Ctrl or
 * Alt combinations. Characters find their scan code in a table built at compile time from the
 * keyboard's rows; named keys have a table of their own, with one column per modifier. A character
 * code of 0 marks an extended key, which the reader receives as 0 followed by the scan code.
 */
#include "platform/console/pc_keys.h"

#include <array>

#include "platform/console/cp852.h"
#include "platform/console/key_source.h"

namespace platform::pc {
namespace {

// Scan codes of the US layout, indexed by ASCII code; 0 where no key types it.
constexpr std::array<std::uint8_t, 128> kScanOfAscii = [] {
  std::array<std::uint8_t, 128> scan{};
  // The two strings must be equally long, since only the end of the plain one stops the loop. In
  // the row starting at 0x10, 'e' and 'E' are both at index 2 and get 0x12.
  auto row = [&scan](const char* plain, const char* shifted, std::uint8_t first) {
    for (std::uint8_t i = 0; plain[i] != '\0'; ++i) {
      scan[static_cast<std::uint8_t>(plain[i])] = static_cast<std::uint8_t>(first + i);
      scan[static_cast<std::uint8_t>(shifted[i])] = static_cast<std::uint8_t>(first + i);
    }
  };
  row("1234567890-=", "!@#$%^&*()_+", 0x02);
  row("qwertyuiop[]", "QWERTYUIOP{}", 0x10);
  row("asdfghjkl;'`", "ASDFGHJKL:\"~", 0x1E);
  row("\\zxcvbnm,./", "|ZXCVBNM<>?", 0x2B);
  scan[' '] = 0x39;
  return scan;
}();

struct NamedKeyRow {
  std::uint8_t plain, shift, ctrl, alt;
};

// Indexed by NamedKey.
constexpr std::array<NamedKeyRow, 22> kNamedKeys = {{
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {72, 72, 141, 152},    // Up
    {80, 80, 145, 160},    // Down
    {75, 75, 115, 155},    // Left
    {77, 77, 116, 157},    // Right
    {71, 71, 119, 151},    // Home
    {79, 79, 117, 159},    // End
    {73, 73, 132, 153},    // PageUp
    {81, 81, 118, 161},    // PageDown
    {82, 82, 146, 162},    // Insert
    {83, 83, 147, 163},    // Delete
}};

// Setting bit 0x20 folds capitals onto small letters, so one range test serves both.
constexpr bool IsLetter(std::uint8_t c) {
  return (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
}

}  // namespace

std::uint8_t ScanCodeOf(std::uint8_t ascii) {
  return ascii < 128 ? kScanOfAscii[ascii] : 0;
}

PcKey CharacterKey(std::uint8_t code) {
  switch (code) {
    case 0:
      return kCtrlAtKey;
    case 8:
      return kBackspaceKey;
    case 9:
      return kTabKey;
    case 13:
      return kEnterKey;
    case 27:
      return kEscapeKey;
    case 28:
      return {ScanCodeOf('\\'), code};
    case 29:
      return {ScanCodeOf(']'), code};
    case 30:
      return {ScanCodeOf('6'), code};
    case 31:
      return {ScanCodeOf('-'), code};
    default:
      break;
  }
  // Codes 1 to 26 take the scan code of their letter: 3 becomes 'c', scan 0x2E.
  if (code < 27) return {ScanCodeOf(static_cast<std::uint8_t>('a' + code - 1)), code};
  if (code < 128) return {ScanCodeOf(code), code};
  // No key of the US layout types these, so the scan code is 0 and the character code alone
  // identifies them.
  return {0, code};
}

PcKey TypedCharacterKey(char32_t character) {
  return CharacterKey(UnicodeToCp852(character).value_or(kSubstituteCode));
}

// When several modifiers are held, Alt wins over Ctrl and Ctrl over Shift; Ctrl with Shift and Up
// gives 141, as Ctrl with Up does.
PcKey NamedKeyCode(NamedKey key, Modifiers modifiers) {
  const NamedKeyRow& row = kNamedKeys[static_cast<std::size_t>(key)];
  if (modifiers.alt) return {row.alt, 0};
  if (modifiers.ctrl) return {row.ctrl, 0};
  if (modifiers.shift) return {row.shift, 0};
  return {row.plain, 0};
}

std::optional<PcKey> AltKey(std::uint8_t ascii) {
  const std::uint8_t scan = ScanCodeOf(ascii);
  if (scan == 0 || ascii == ' ') return std::nullopt;
  // The digit row runs from scan 2 for '1' to 13 for '=', which become 120 to 131. Other keys keep
  // their scan code, so Alt with D gives 32.
  if (scan <= 0x0D) return PcKey{static_cast<std::uint8_t>(scan + 118), 0};  // digit row
  return PcKey{scan, 0};
}

// Outside the letters only the unshifted character is recognised: '6' gives code 30, while '^' on
// the same key gives nothing.
std::optional<PcKey> CtrlKey(std::uint8_t ascii) {
  if (IsLetter(ascii)) {
    return PcKey{ScanCodeOf(ascii), static_cast<std::uint8_t>((ascii | 0x20) - 'a' + 1)};
  }
  switch (ascii) {
    case '[':
      return PcKey{ScanCodeOf('['), 27};
    case '\\':
      return PcKey{ScanCodeOf('\\'), 28};
    case ']':
      return PcKey{ScanCodeOf(']'), 29};
    case '6':
      return PcKey{ScanCodeOf('6'), 30};
    case '-':
      return PcKey{ScanCodeOf('-'), 31};
    case '2':
      return kCtrlAtKey;
    default:
      return std::nullopt;
  }
}

}  // namespace platform::pc

namespace platform {

void PushCharacterKey(std::uint8_t code) {
  PushKey(pc::CharacterKey(code));
}

}  // namespace platform
