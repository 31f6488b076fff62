// The key codes of our keyboard: the PC scan code of each key and the
// character code that each combination gives. The terminal, the window and
// the page build every key they deliver from this table.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/console/key_source.h"

namespace platform::pc {

// Keys without a character of their own: they give character code 0 and a
// scan code that depends on the modifiers held.
enum class NamedKey : std::uint8_t {
  kF1,
  kF2,
  kF3,
  kF4,
  kF5,
  kF6,
  kF7,
  kF8,
  kF9,
  kF10,
  kF11,
  kF12,
  kUp,
  kDown,
  kLeft,
  kRight,
  kHome,
  kEnd,
  kPageUp,
  kPageDown,
  kInsert,
  kDelete,
};

struct Modifiers {
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
};

// The key stored for Ctrl-Break: both codes 0 (ReadKey gives 3).
inline constexpr PcKey kBreakKey{0x00, 0};
inline constexpr PcKey kEscapeKey{0x01, 27};
inline constexpr PcKey kBackspaceKey{0x0E, 8};
inline constexpr PcKey kTabKey{0x0F, 9};
inline constexpr PcKey kShiftTabKey{0x0F, 0};
inline constexpr PcKey kEnterKey{0x1C, 13};
inline constexpr PcKey kCtrlEnterKey{0x1C, 10};
inline constexpr PcKey kCtrlBackspaceKey{0x0E, 127};
// Ctrl+2 (Ctrl+@): the one character key that gives character code 0.
inline constexpr PcKey kCtrlAtKey{0x03, 0};

// The scan code of the key that types an ASCII character on the US layout
// (shifted characters share their key's code); 0 for anything else.
std::uint8_t ScanCodeOf(std::uint8_t ascii);

// The key that types character code `code`: for ASCII its key's scan code
// (control codes 1 to 31 come from Ctrl and a letter or symbol key; 8, 9, 13
// and 27 from Backspace, Tab, Enter and Esc), for the letters above 127 scan
// code 0, as the national keyboard drivers stored them. Code 0 gives Ctrl+2.
PcKey CharacterKey(std::uint8_t code);

// What a typed character that code page 852 lacks ("€", "中") gives: one key
// all the same, so every key press still decides its cell. Not the space, so
// such a key never opens a cell.
inline constexpr std::uint8_t kSubstituteCode = '?';

// The key that types `character`: its code page 852 code, or kSubstituteCode.
PcKey TypedCharacterKey(char32_t character);

// A named key with modifiers held. When several are held Alt wins over Ctrl
// and Ctrl over Shift; Shift does not change the cursor and editing keys.
PcKey NamedKeyCode(NamedKey key, Modifiers modifiers = {});

// Alt with the key that types `ascii`: letters give 0 and the letter's scan
// code (Alt+D: 0, 32), the digit row 0 and 120 to 131, the punctuation keys 0
// and their scan code. Nothing for keys without an Alt code (the space bar).
std::optional<PcKey> AltKey(std::uint8_t ascii);

// Ctrl with the key that types `ascii`: letters give 1 to 26 (Ctrl+C the
// ordinary 3), [ \ ] 6 - give 27 to 31, 2 gives Ctrl+2. Nothing otherwise.
std::optional<PcKey> CtrlKey(std::uint8_t ascii);

}  // namespace platform::pc
