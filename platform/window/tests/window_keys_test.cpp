/*
 * Feeds hand-built SDL events to TranslateWindowEvent and checks the key codes that the console's
 * KeyPressed and ReadKey then give back. No window is opened: the events are plain structures, and
 * an idle key source stands in for the window. Most tests are tables of cases run through CodesOf,
 * which resets the keyboard, translates a case's events in order and only then drains the queue.
 * The break test reads the queue itself because its ReadKey must throw, and the last test asks
 * ClosesKeptPicture about single events.
 */
#include "window_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/stop/stop.h"
#include "test_support/console.h"

namespace platform {
namespace {

// The event starts zeroed, so fields not set here hold no stray values. The pressed or released
// state is derived from the type to keep the two from disagreeing. The scan code stays unknown
// unless a case gives one, which makes the other cases depend on the key symbol alone.
SDL_Event KeyEvent(Uint32 type, SDL_Keycode sym, Uint16 mod = KMOD_NONE, Uint8 repeat = 0,
                   SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN) {
  SDL_Event event{};
  event.type = type;
  event.key.type = type;
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.repeat = repeat;
  event.key.keysym.sym = sym;
  event.key.keysym.mod = mod;
  event.key.keysym.scancode = scancode;
  return event;
}

SDL_Event Down(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return KeyEvent(SDL_KEYDOWN, sym, mod);
}
SDL_Event Up(SDL_Keycode sym, Uint16 mod = KMOD_NONE) {
  return KeyEvent(SDL_KEYUP, sym, mod);
}

SDL_Event Text(const char* utf8) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  // Copying at most one byte less than the array leaves the last zero of the cleared event in
  // place, so the text is terminated even when cut. A longer string would lose its end, possibly
  // in the middle of a UTF-8 character.
  std::strncpy(event.text.text, utf8, sizeof event.text.text - 1);
  return event;
}

// A window that delivers nothing more, so KeyPressed ends when the queue does.
using IdleWindow = test_support::IdleKeySource;

// The codes ReadKey gives for what the events left on the queue.
std::vector<int> CodesOf(const std::vector<SDL_Event>& events) {
  // Keys left from an earlier case would otherwise show up in front of this one's codes.
  ResetKeyboard();
  IdleWindow window;
  for (const SDL_Event& event : events) TranslateWindowEvent(event);
  TranslateWindowEvent(Up(SDLK_UNKNOWN));  // let go of every modifier for the next case
  std::vector<int> codes;
  while (KeyPressed()) codes.push_back(ReadKey());
  // An extended key takes two turns of the loop, so F1 comes out as 0 and then 59.
  return codes;
}

// An empty list of codes is an expectation too: the events must type nothing.
struct Case {
  const char* name;
  std::vector<SDL_Event> events;
  std::vector<int> codes;
};

// A mismatch is reported under the case's name and the remaining cases still run.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    EXPECT_EQ(CodesOf(c.events), c.codes) << c.name;
  }
}

// A plain character comes from its text event, not its key press: pressing k and receiving the
// text "k" must give one code, not two. Control keys come from the press, with Ctrl and a letter
// giving the letter's place in the alphabet, as 26 for Z. Text that follows such a press must add
// nothing, so Ctrl+D gives only 4.
TEST(WindowKeysTest, CharacterAndControlKeys) {
  ExpectCases({
      {"text", {Down('k'), Text("k"), Up('k')}, {'k'}},
      {"shifted text", {Down('k', KMOD_LSHIFT), Text("K")}, {'K'}},
      {"two characters in one event", {Text("50")}, {'5', '0'}},
      {"space", {Down(SDLK_SPACE), Text(" ")}, {' '}},
      {"Enter", {Down(SDLK_RETURN)}, {13}},
      {"keypad Enter", {Down(SDLK_KP_ENTER)}, {13}},
      {"Ctrl+Enter", {Down(SDLK_RETURN, KMOD_LCTRL)}, {10}},
      {"Escape", {Down(SDLK_ESCAPE)}, {27}},
      {"Tab", {Down(SDLK_TAB)}, {9}},
      {"Shift+Tab", {Down(SDLK_TAB, KMOD_LSHIFT)}, {0, 15}},
      {"Backspace", {Down(SDLK_BACKSPACE)}, {8}},
      {"Ctrl+A", {Down('a', KMOD_LCTRL)}, {1}},
      {"Ctrl+C is an ordinary key", {Down('c', KMOD_RCTRL)}, {3}},
      {"Ctrl+Shift+Z", {Down('z', KMOD_LCTRL | KMOD_LSHIFT)}, {26}},
      {"Ctrl+[", {Down('[', KMOD_LCTRL)}, {27}},
      {"text sent along with Ctrl is not typed", {Down('d', KMOD_LCTRL), Text("d")}, {4}},
      {"key repeat fills the queue",
       {Down(SDLK_UP), KeyEvent(SDL_KEYDOWN, SDLK_UP, 0, 1), KeyEvent(SDL_KEYDOWN, SDLK_UP, 0, 1)},
       {0, 72, 0, 72, 0, 72}},
      {"a control code as text is no key", {Text("\t")}, {}},
      {"modifiers alone", {Down(SDLK_LSHIFT, KMOD_LSHIFT), Down(SDLK_LCTRL, KMOD_LCTRL)}, {}},
      {"releases", {Up(SDLK_RETURN), Up(SDLK_F1)}, {}},
  });
}

// One character gives one byte, however many bytes its UTF-8 form has: the last case has eight
// bytes of text and gives three codes. Right Alt must let the text through even when Ctrl is
// reported with it; otherwise Ctrl+S would give 19 in place of 0x98.
TEST(WindowKeysTest, PolishLettersAsCodePage852) {
  ExpectCases({
      {"ó from its own key", {Text("ó")}, {0xA2}},
      {"AltGr+A", {Down(SDLK_RALT, KMOD_RALT), Down('a', KMOD_RALT), Text("ą")}, {0xA5}},
      {"AltGr+L", {Down('l', KMOD_RALT | KMOD_MODE), Text("ł")}, {0x88}},
      {"AltGr+Shift+Z", {Down('z', KMOD_RALT | KMOD_LSHIFT), Text("Ż")}, {0xBD}},
      {"AltGr reported as Ctrl+Alt", {Down('s', KMOD_LCTRL | KMOD_RALT), Text("ś")}, {0x98}},
      {"not in the code page: the substitute", {Text("€")}, {'?'}},
      {"each character a key", {Text("中€ą")}, {'?', '?', 0xA5}},
  });
}

// Each of these keys gives 0 and then its code, and a modifier picks another code: F3 lies at 61
// in the run from F1 at 59, but with Ctrl it gives 96. Without Num Lock the keypad's 8 and period
// match Up (72) and Delete (83); with it, the press gives nothing and the text event brings the
// digit.
TEST(WindowKeysTest, ExtendedKeys) {
  ExpectCases({
      {"F1", {Down(SDLK_F1)}, {0, 59}},
      {"F10", {Down(SDLK_F10)}, {0, 68}},
      {"F11", {Down(SDLK_F11)}, {0, 133}},
      {"F12", {Down(SDLK_F12)}, {0, 134}},
      {"Shift+F2", {Down(SDLK_F2, KMOD_RSHIFT)}, {0, 85}},
      {"Ctrl+F3", {Down(SDLK_F3, KMOD_LCTRL)}, {0, 96}},
      {"Alt+F4", {Down(SDLK_LALT, KMOD_LALT), Down(SDLK_F4, KMOD_LALT)}, {0, 107}},
      {"arrows",
       {Down(SDLK_UP), Down(SDLK_DOWN), Down(SDLK_LEFT), Down(SDLK_RIGHT)},
       {0, 72, 0, 80, 0, 75, 0, 77}},
      {"editing keys",
       {Down(SDLK_HOME), Down(SDLK_END), Down(SDLK_PAGEUP), Down(SDLK_PAGEDOWN), Down(SDLK_INSERT),
        Down(SDLK_DELETE)},
       {0, 71, 0, 79, 0, 73, 0, 81, 0, 82, 0, 83}},
      {"Ctrl+Left", {Down(SDLK_LEFT, KMOD_LCTRL)}, {0, 115}},
      {"keypad without Num Lock", {Down(SDLK_KP_8), Down(SDLK_KP_PERIOD)}, {0, 72, 0, 83}},
      {"keypad with Num Lock types digits", {Down(SDLK_KP_8, KMOD_NUM), Text("8")}, {'8'}},
  });
}

// Left Alt turns a letter or digit into 0 and a code that follows the keyboard's layout, not the
// alphabet: D is 32 and K, five keys to its right, is 37. The text event that comes with it must
// be dropped, but only while Alt is held. Space is the exception, giving one space under every
// modifier tried here.
TEST(WindowKeysTest, AltCombinations) {
  ExpectCases({
      {"Alt+D",
       {Down(SDLK_LALT, KMOD_LALT), Down('d', KMOD_LALT), Text("d"), Up('d', KMOD_LALT)},
       {0, 32}},
      {"Alt+K", {Down('k', KMOD_LALT), Text("k")}, {0, 37}},
      {"Alt+1", {Down('1', KMOD_LALT), Text("1")}, {0, 120}},
      {"Alt+Shift+D", {Down('d', KMOD_LALT | KMOD_LSHIFT), Text("D")}, {0, 32}},
      {"text again once Alt is let go",
       {Down('d', KMOD_LALT), Text("d"), Up(SDLK_LALT, KMOD_NONE), Down('d'), Text("d")},
       {0, 32, 'd'}},
      {"right Alt is not Alt", {Down('d', KMOD_RALT), Text("d")}, {'d'}},
      {"Alt+Space is the space", {Down(SDLK_SPACE, KMOD_LALT), Text(" ")}, {' '}},
      {"Ctrl+Space is the space", {Down(SDLK_SPACE, KMOD_LCTRL), Text(" ")}, {' '}},
      {"Ctrl+Alt+Space is the space", {Down(SDLK_SPACE, KMOD_RCTRL | KMOD_LALT), Text(" ")}, {' '}},
      {"Shift+Space is the space", {Down(SDLK_SPACE, KMOD_LSHIFT), Text(" ")}, {' '}},
  });
}

TEST(WindowKeysTest, CtrlBreakRaisesTheBreakFlag) {
  struct BreakCase {
    const char* name;
    SDL_Event press;
  };
  const BreakCase cases[] = {
      {"Ctrl+Pause", Down(SDLK_PAUSE, KMOD_LCTRL)},
      {"Ctrl+ScrollLock", Down(SDLK_SCROLLLOCK, KMOD_RCTRL)},
      {"Break by its scan code",
       KeyEvent(SDL_KEYDOWN, SDLK_UNKNOWN, KMOD_LCTRL, 0, SDL_SCANCODE_PAUSE)},
  };
  // The break is noticed in two steps: translating the press makes KeyPressed true, and the
  // ExitStop comes only from the ReadKey that follows.
  for (const BreakCase& c : cases) {
    ResetKeyboard();
    test_support::CapturedOutput output;
    IdleWindow window;
    TranslateWindowEvent(c.press);
    ASSERT_TRUE(KeyPressed()) << c.name;
    // Stays -1 if ReadKey returns without throwing, so a missed break shows in the status check.
    int status = -1;
    try {
      ReadKey();
    } catch (const ExitStop& stop) {
      status = stop.exit_status();
    }
    EXPECT_EQ(status, kExitBreak) << c.name;
    EXPECT_EQ(output.text(), "^C\r\n") << c.name;
  }
  // Without Ctrl the same key neither stops the run nor types anything.
  EXPECT_EQ(CodesOf({Down(SDLK_PAUSE)}), std::vector<int>{}) << "Pause alone";
  // Leaves no keyboard state behind for tests that run later in the same process.
  ResetKeyboard();
}

// What closes the kept picture's window, as the README lists it, and keys
// that look alike but do not.
TEST(WindowKeysTest, TheKeysThatCloseTheKeptPicture) {
  // Built by hand, since KeyEvent fills in keyboard fields that a quit event does not have.
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  const struct {
    const char* name;
    SDL_Event event;
    bool closes;
  } cases[] = {
      {"the close button", quit, true},
      {"Escape", Down(SDLK_ESCAPE), true},
      {"Enter", Down(SDLK_RETURN), true},
      {"the keypad's Enter", Down(SDLK_KP_ENTER), true},
      {"q", Down(SDLK_q), true},
      {"k", Down(SDLK_k), true},
      {"Q", Down(SDLK_q, KMOD_LSHIFT), true},
      {"K", Down(SDLK_k, KMOD_RSHIFT), true},
      {"Ctrl+Q", Down(SDLK_q, KMOD_LCTRL), true},
      {"Alt+Q", Down(SDLK_q, KMOD_LALT), true},
      {"Alt+K", Down(SDLK_k, KMOD_RALT), true},
      {"q let go", Up(SDLK_q), false},
      {"Escape let go", Up(SDLK_ESCAPE), false},
      {"x", Down(SDLK_x), false},
      {"space", Down(SDLK_SPACE), false},
      {"Backspace", Down(SDLK_BACKSPACE), false},
      {"F4", Down(SDLK_F4), false},
      {"PrtScr", Down(SDLK_PRINTSCREEN), false},
      {"the text q", Text("q"), false},
  };
  // Each event is judged by itself, without going through the key queue. Modifiers do not change
  // the answer for q and k, while a release, or the text event for the same letter, does not
  // count.
  for (const auto& c : cases) EXPECT_EQ(ClosesKeptPicture(c.event), c.closes) << c.name;
}

}  // namespace
}  // namespace platform
