// What the graphics library needs of the display that shows its screen: the
// window, the terminal, or nothing at all (headless).
#pragma once

#include <chrono>

#include "platform/framebuffer.h"

namespace platform::graphics {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the screen. changed tells whether it was drawn on since the last
  // call; a presenter may still show it when its display needs a redraw.
  virtual void Present(const Framebuffer& screen, const Palette& palette, bool changed) = 0;
  // Called while drawing goes on, once per FrameInterval at most, before the
  // screen is shown: the place to take in events without waiting.
  virtual void WhileDrawing() {}
  // The shortest time between two frames while drawing goes on.
  virtual std::chrono::steady_clock::duration FrameInterval() const = 0;
  // Called before the console writes text.
  virtual void PrepareConsoleText() {}
  // Called once at the end of the run with the last frame: a display that
  // closes with the process hands it on to a window that stays.
  virtual void KeepShownAfterRun(const Framebuffer& /*screen*/, const Palette& /*palette*/) {}
};

}  // namespace platform::graphics
