// What the console and the keyboard ask of whatever shows the screen. The
// graphics library sits above the console and registers these when it first
// runs; the console never calls it by name.
#pragma once

namespace platform {

struct DisplayHooks {
  // Before every wait for a key: shows the screen if it changed.
  void (*present_framebuffer)() = nullptr;
  // Before console text is written, so that text written while a terminal
  // shows the picture lands below the picture.
  void (*prepare_console_text)() = nullptr;
};

void SetDisplayHooks(const DisplayHooks& hooks);

// The console's and the keyboard's calls; nothing while no hook is set.
void PresentFramebufferThroughHook();
void PrepareConsoleTextThroughHook();

}  // namespace platform
