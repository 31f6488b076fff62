// What the graphics library needs of the display that shows its framebuffer: the
// window, the terminal, or the headless display, which shows nothing.
#pragma once

#include <chrono>
#include <memory>

#include "platform/framebuffer/framebuffer.h"

namespace platform::graphics {

class Presenter {
 public:
  virtual ~Presenter() = default;
  // Shows the framebuffer. changed tells whether it was drawn on since the last
  // call; a presenter may still show it when its display needs a redraw.
  virtual void Present(const Framebuffer& framebuffer, const Palette& palette, bool changed) = 0;
  // Called while drawing goes on, once per FrameInterval at most, before the
  // framebuffer is shown: the place to take in events without waiting.
  virtual void WhileDrawing() {}
  // False for a display nobody sees: drawing then takes no time for frames.
  virtual bool ShowsFrames() const { return true; }
  // The shortest time between two frames while drawing goes on.
  virtual std::chrono::steady_clock::duration FrameInterval() const = 0;
  // Called before the console writes text.
  virtual void PrepareConsoleText() {}
  // Called once at the end of the run with the last frame: a display that
  // closes with the process hands it on to a window that stays.
  virtual void KeepShownAfterRun(const Framebuffer& /*screen*/, const Palette& /*palette*/) {}
};

// A display that shows the framebuffer: the window, the terminal. Detection tries
// them in the order they were added (after the headless display, when that
// was chosen); a program that adds none links none of their code.
struct DisplayType {
  // True when this display can be opened now.
  bool (*available)() = nullptr;
  // The presenter for a framebuffer of width x height; nothing when it cannot be made.
  std::unique_ptr<Presenter> (*open)(int width, int height) = nullptr;
  // Called when the graphics are reset (after the presenter is gone); may be null.
  void (*close)() = nullptr;
};

// Adds a display once; adding the same one again changes nothing.
void AddDisplay(const DisplayType& display);

}  // namespace platform::graphics
