#include "page_keys.h"

#include <array>
#include <cstdint>
#include <string>

#include "platform/console/cp852.h"
#include "platform/console/pc_keys.h"

namespace platform::web {
namespace {

using pc::NamedKey;

struct NamedKeyName {
  std::string_view key;
  NamedKey named;
};

constexpr std::array<NamedKeyName, 22> kNamedKeys = {{
    {"F1", NamedKey::kF1},          {"F2", NamedKey::kF2},
    {"F3", NamedKey::kF3},          {"F4", NamedKey::kF4},
    {"F5", NamedKey::kF5},          {"F6", NamedKey::kF6},
    {"F7", NamedKey::kF7},          {"F8", NamedKey::kF8},
    {"F9", NamedKey::kF9},          {"F10", NamedKey::kF10},
    {"F11", NamedKey::kF11},        {"F12", NamedKey::kF12},
    {"ArrowUp", NamedKey::kUp},     {"ArrowDown", NamedKey::kDown},
    {"ArrowLeft", NamedKey::kLeft}, {"ArrowRight", NamedKey::kRight},
    {"Home", NamedKey::kHome},      {"End", NamedKey::kEnd},
    {"PageUp", NamedKey::kPageUp},  {"PageDown", NamedKey::kPageDown},
    {"Insert", NamedKey::kInsert},  {"Delete", NamedKey::kDelete},
}};

// The unshifted US character of the physical key, for Alt and Ctrl
// combinations whose `key` is not a plain letter (Alt+digit, a sign, a
// layout that types something else with Alt).
struct CodeCharacter {
  std::string_view code;
  char ascii;
};
constexpr std::array<CodeCharacter, 11> kSignKeys = {{
    {"Minus", '-'},
    {"Equal", '='},
    {"BracketLeft", '['},
    {"BracketRight", ']'},
    {"Backslash", '\\'},
    {"Semicolon", ';'},
    {"Quote", '\''},
    {"Backquote", '`'},
    {"Comma", ','},
    {"Period", '.'},
    {"Slash", '/'},
}};

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

std::optional<std::uint8_t> AsciiOfPhysicalKey(std::string_view code) {
  constexpr std::string_view kKey = "Key";
  constexpr std::string_view kDigit = "Digit";
  if (code.size() == kKey.size() + 1 && code.starts_with(kKey) && IsAsciiLetter(code.back())) {
    return static_cast<std::uint8_t>(code.back() | 0x20);
  }
  if (code.size() == kDigit.size() + 1 && code.starts_with(kDigit) && code.back() >= '0' &&
      code.back() <= '9') {
    return static_cast<std::uint8_t>(code.back());
  }
  for (const CodeCharacter& sign : kSignKeys) {
    if (sign.code == code) return static_cast<std::uint8_t>(sign.ascii);
  }
  return std::nullopt;
}

// The key that Alt or Ctrl modifies: the letter the layout puts there, or
// else the physical key's US character.
std::optional<std::uint8_t> ModifiedKeyAscii(const KeyEvent& event) {
  if (event.key.size() == 1 && IsAsciiLetter(event.key[0])) {
    return static_cast<std::uint8_t>(event.key[0] | 0x20);
  }
  return AsciiOfPhysicalKey(event.code);
}

bool IsBreakKey(const KeyEvent& event) {
  // Ctrl+Pause reports the key "Cancel" in most browsers.
  return event.code == "Pause" || event.code == "ScrollLock" || event.key == "Pause" ||
         event.key == "Cancel" || event.key == "ScrollLock";
}

// One character of text: `key` holds exactly one code point.
std::optional<std::uint8_t> CharacterOf(std::string_view key) {
  Utf8Decoder decoder;
  std::optional<char32_t> character;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto got = decoder.Feed(static_cast<std::uint8_t>(key[i]));
    if (!got) continue;
    if (character || i + 1 != key.size()) return std::nullopt;  // more than one
    character = got;
  }
  if (!character || decoder.Pending()) return std::nullopt;
  if (*character < 32 || *character == 127) return std::nullopt;
  return UnicodeToCp852(*character);
}

KeyMeaning Key(PcKey key) {
  return {.key = key};
}

}  // namespace

KeyMeaning MeaningOf(const KeyEvent& event) {
  // AltGr types letters; on some systems it also reports Ctrl and Alt.
  const bool ctrl = event.ctrl && !event.alt_graph;
  const bool alt = event.alt && !event.alt_graph;
  if (ctrl && IsBreakKey(event)) return {.key = std::nullopt, .is_break = true};

  for (const NamedKeyName& named : kNamedKeys) {
    if (named.key == event.key) {
      return Key(pc::NamedKeyCode(named.named, {.shift = event.shift, .ctrl = ctrl, .alt = alt}));
    }
  }
  if (event.key == "Enter") {
    if (alt) return {};
    return Key(ctrl ? pc::kCtrlEnterKey : pc::kEnterKey);
  }
  if (event.key == "Escape") {
    if (alt) return {};
    return Key(pc::kEscapeKey);
  }
  if (event.key == "Tab") {
    if (alt || ctrl) return {};
    return Key(event.shift ? pc::kShiftTabKey : pc::kTabKey);
  }
  if (event.key == "Backspace") {
    if (alt) return {};
    return Key(ctrl ? pc::kCtrlBackspaceKey : pc::kBackspaceKey);
  }
  // The space bar gives the space with any modifier held.
  if (event.key == " " || event.code == "Space") return Key(pc::CharacterKey(' '));
  if (alt || ctrl) {
    const auto ascii = ModifiedKeyAscii(event);
    if (!ascii) return {};
    const auto key = alt ? pc::AltKey(*ascii) : pc::CtrlKey(*ascii);
    if (!key) return {};
    return Key(*key);
  }
  if (const auto code = CharacterOf(event.key)) return Key(pc::CharacterKey(*code));
  return {};
}

}  // namespace platform::web
