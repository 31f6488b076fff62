/*
 * Turns C++ calls into calls on `Module.page`, through JavaScript bodies that work directly on the
 * program's memory. Keys are polled: TakeKey returns at once, while WaitForKey suspends the run
 * without fetching the key, which still has to be taken afterwards.
 */
#include "page_bridge.h"

#include <emscripten.h>

#include "platform/web/page_session.h"

// clang-format off
EM_JS(int, diffraction_take_key, (char* key, int key_size, char* code, int code_size), {
  const event = Module.page.takeKey();
  if (!event) return -1;
  stringToUTF8(event.key, key, key_size);
  stringToUTF8(event.code, code, code_size);
  return (event.shiftKey ? 1 : 0) | (event.ctrlKey ? 2 : 0) | (event.altKey ? 4 : 0) |
         (event.altGraph ? 8 : 0);
});

EM_ASYNC_JS(void, diffraction_wait_for_key, (), {
  await Module.page.waitForKey();
});

// subarray is a view of the program's memory, not a copy, so later writes to the buffer show
// through it.
EM_JS(void, diffraction_show_screen, (const std::uint8_t* rgba, int width, int height), {
  Module.page.showScreen(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
});

EM_JS(void, diffraction_graphics_started, (int width, int height), {
  Module.page.graphicsStarted(width, height);
});

// slice copies the bytes, so the page's array outlives the caller's buffer.
EM_JS(void, diffraction_write_console, (const char* bytes, std::size_t size), {
  Module.page.writeConsole(HEAPU8.slice(bytes, bytes + size));
});

EM_JS(void, diffraction_run_ended, (int status), {
  Module.page.runEnded(status);
});
// clang-format on

namespace platform::web {

bool TakeKey(RawKey& key) {
  const int modifiers = diffraction_take_key(key.key, sizeof key.key, key.code, sizeof key.code);
  // Zero is a key press without modifiers, hence -1 for none; Shift with Alt gives 1 | 4 = 5. On
  // false, key is left untouched.
  if (modifiers < 0) return false;
  key.shift = (modifiers & 1) != 0;
  key.ctrl = (modifiers & 2) != 0;
  key.alt = (modifiers & 4) != 0;
  key.alt_graph = (modifiers & 8) != 0;
  return true;
}

void WaitForKey() {
  diffraction_wait_for_key();
}

void LetBrowserIn() {
  // Even a zero sleep returns to the event loop.
  emscripten_sleep(0);
}

void ShowScreen(const std::uint8_t* rgba, int width, int height) {
  diffraction_show_screen(rgba, width, height);
}

void GraphicsStarted(int width, int height) {
  diffraction_graphics_started(width, height);
}

void WriteConsole(std::string_view bytes) {
  diffraction_write_console(bytes.data(), bytes.size());
}

}  // namespace platform::web

namespace platform {

void ReportRunEnded(int status) {
  diffraction_run_ended(status);
}

}  // namespace platform
