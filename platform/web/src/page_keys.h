// The page's keyboard events as PC keys: what a browser's KeyboardEvent
// (its `key` and `code` and the modifiers held) stands for, mapped as the
// window maps its own events. Pure, so it is tested natively.
#pragma once

#include <optional>
#include <string_view>

#include "platform/console/key_source.h"

namespace platform::web {

struct KeyEvent {
  std::string_view key;   // KeyboardEvent.key: "a", "ł", "Enter", "F1", "ArrowUp"
  std::string_view code;  // KeyboardEvent.code: "KeyA", "Digit1", "Pause"
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;  // getModifierState("AltGraph"): Ctrl and Alt then type letters
};

// What one key press gives: nothing, one PC key, or Ctrl-Break.
struct KeyMeaning {
  std::optional<PcKey> key;
  bool is_break = false;
  friend bool operator==(const KeyMeaning&, const KeyMeaning&) = default;
};

// Letters, digits and signs (code page 852 letters included, typed with
// AltGr or a national layout) give their character; Enter, Escape, Backspace
// and Tab their PC keys; the function, cursor and editing keys two-code keys
// with the modifiers held; Alt and Ctrl with a letter, digit or sign key
// their Alt and Ctrl PC keys; the space bar 32 with any modifier. Ctrl with Pause
// or Scroll Lock is Ctrl-Break. Modifiers alone, dead keys and characters
// that code page 852 lacks give nothing.
KeyMeaning MeaningOf(const KeyEvent& event);

}  // namespace platform::web
