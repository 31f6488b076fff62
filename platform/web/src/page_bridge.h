// The calls between the program and the page's script (web/diffraction-page.js),
// which hands them over as the `page` object of the module.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform::web {

// The next key press the page has taken in, if any: its `key`, `code` and
// the modifiers held. False when none waits.
struct RawKey {
  char key[32] = {};
  char code[32] = {};
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool alt_graph = false;
};
bool TakeKey(RawKey& key);
// Gives the browser control until a key press arrives (Asyncify: the run's
// stack is put aside, the page goes on, and the run resumes where it was).
void WaitForKey();
// Gives the browser control for a moment, so that what has arrived meanwhile
// (key presses) is taken in.
void LetBrowserIn();

// The screen as RGBA bytes, width x height.
void ShowScreen(const std::uint8_t* rgba, int width, int height);
// The graphics have started: the page shows its canvas.
void GraphicsStarted(int width, int height);
// UTF-8 bytes for the console area.
void WriteConsole(std::string_view bytes);

}  // namespace platform::web
