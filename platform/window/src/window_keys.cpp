#include "window_keys.h"

#include <optional>

#include "platform/console/cp852.h"
#include "platform/console/key_source.h"
#include "platform/console/pc_keys.h"

namespace platform {
namespace {

using pc::NamedKey;

// Text typed while left Alt or Ctrl is held is the Alt or Ctrl key already
// delivered with the key press: SDL sends it as text as well. AltGr (right
// Alt) types letters and is neither.
bool g_text_is_shortcut = false;

pc::Modifiers ModifiersOf(Uint16 mod) {
  const bool alt_gr = (mod & (KMOD_RALT | KMOD_MODE)) != 0;
  return {.shift = (mod & KMOD_SHIFT) != 0,
          .ctrl = (mod & KMOD_CTRL) != 0 && !alt_gr,
          .alt = (mod & KMOD_LALT) != 0 && !alt_gr};
}

std::optional<NamedKey> NamedKeyOf(const SDL_Keysym& keysym) {
  if (keysym.sym >= SDLK_F1 && keysym.sym <= SDLK_F12) {
    return static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + (keysym.sym - SDLK_F1));
  }
  switch (keysym.sym) {
    case SDLK_UP:
      return NamedKey::kUp;
    case SDLK_DOWN:
      return NamedKey::kDown;
    case SDLK_LEFT:
      return NamedKey::kLeft;
    case SDLK_RIGHT:
      return NamedKey::kRight;
    case SDLK_HOME:
      return NamedKey::kHome;
    case SDLK_END:
      return NamedKey::kEnd;
    case SDLK_PAGEUP:
      return NamedKey::kPageUp;
    case SDLK_PAGEDOWN:
      return NamedKey::kPageDown;
    case SDLK_INSERT:
      return NamedKey::kInsert;
    case SDLK_DELETE:
      return NamedKey::kDelete;
    default:
      break;
  }
  if ((keysym.mod & KMOD_NUM) != 0) return std::nullopt;  // the keypad types digits
  switch (keysym.sym) {
    case SDLK_KP_8:
      return NamedKey::kUp;
    case SDLK_KP_2:
      return NamedKey::kDown;
    case SDLK_KP_4:
      return NamedKey::kLeft;
    case SDLK_KP_6:
      return NamedKey::kRight;
    case SDLK_KP_7:
      return NamedKey::kHome;
    case SDLK_KP_1:
      return NamedKey::kEnd;
    case SDLK_KP_9:
      return NamedKey::kPageUp;
    case SDLK_KP_3:
      return NamedKey::kPageDown;
    case SDLK_KP_0:
      return NamedKey::kInsert;
    case SDLK_KP_PERIOD:
      return NamedKey::kDelete;
    default:
      return std::nullopt;
  }
}

bool IsBreakKey(const SDL_Keysym& keysym) {
  return keysym.sym == SDLK_PAUSE || keysym.sym == SDLK_SCROLLLOCK ||
         keysym.scancode == SDL_SCANCODE_PAUSE || keysym.scancode == SDL_SCANCODE_SCROLLLOCK;
}

// The key a key press stands for; nothing for keys whose character arrives as
// text input, for modifiers alone and for keys without a PC key code.
std::optional<PcKey> KeyOfPress(const SDL_Keysym& keysym, const pc::Modifiers& held) {
  if (auto named = NamedKeyOf(keysym)) {
    return pc::NamedKeyCode(*named, held);
  }
  switch (keysym.sym) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      if (held.alt) return std::nullopt;
      return held.ctrl ? pc::kCtrlEnterKey : pc::kEnterKey;
    case SDLK_ESCAPE:
      if (held.alt) return std::nullopt;
      return pc::kEscapeKey;
    case SDLK_TAB:
      if (held.alt || held.ctrl) return std::nullopt;
      return held.shift ? pc::kShiftTabKey : pc::kTabKey;
    case SDLK_BACKSPACE:
      if (held.alt) return std::nullopt;
      return held.ctrl ? pc::kCtrlBackspaceKey : pc::kBackspaceKey;
    case SDLK_SPACE:
      // The space bar gives the space whatever is held. Alone or with Shift
      // it comes as text; the text sent with Ctrl or Alt is not taken.
      if (held.alt || held.ctrl) return pc::CharacterKey(' ');
      return std::nullopt;
    default:
      break;
  }
  if (keysym.sym > 0x20 && keysym.sym < 0x7F) {
    const auto ascii = static_cast<std::uint8_t>(keysym.sym);
    if (held.alt) return pc::AltKey(ascii);
    if (held.ctrl) return pc::CtrlKey(ascii);
  }
  return std::nullopt;
}

void OnKeyDown(const SDL_Keysym& keysym) {
  const pc::Modifiers held = ModifiersOf(keysym.mod);
  g_text_is_shortcut = held.alt || held.ctrl;
  if (held.ctrl && IsBreakKey(keysym)) {
    RaiseBreak();
    return;
  }
  if (auto key = KeyOfPress(keysym, held)) PushKeyAfterFirstSources(*key);
}

// Every character typed is a key, one that code page 852 lacks the substitute.
void OnTextInput(const char* text) {
  if (g_text_is_shortcut) return;
  Utf8Decoder decoder;
  for (const char* byte = text; *byte != '\0'; ++byte) {
    const auto character = decoder.Feed(static_cast<std::uint8_t>(*byte));
    if (character && *character >= 32 && *character != 127) {
      PushKeyAfterFirstSources(pc::TypedCharacterKey(*character));
    }
  }
}

}  // namespace

void TranslateWindowEvent(const SDL_Event& event) {
  switch (event.type) {
    case SDL_KEYDOWN:
      OnKeyDown(event.key.keysym);
      break;
    case SDL_KEYUP: {
      const pc::Modifiers held = ModifiersOf(event.key.keysym.mod);
      g_text_is_shortcut = held.alt || held.ctrl;
      break;
    }
    case SDL_TEXTINPUT:
      OnTextInput(event.text.text);
      break;
    default:
      break;
  }
}

bool ClosesKeptPicture(const SDL_Event& event) {
  if (event.type == SDL_QUIT) return true;
  if (event.type != SDL_KEYDOWN) return false;
  // The letter keys whatever is held (Shift, Ctrl, Alt): the window shows a
  // picture and takes no other keys, so none of them is to be told apart.
  switch (event.key.keysym.sym) {
    case SDLK_ESCAPE:
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
    case SDLK_q:
    case SDLK_k:
      return true;
    default:
      return false;
  }
}

}  // namespace platform
