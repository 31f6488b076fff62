// The page's canvas stands where the desktop window stands natively: the
// graphics library finds it as its window system, and the page has no
// terminal display.
#include <chrono>
#include <memory>
#include <vector>

#include "graphics_presenter.h"
#include "page_bridge.h"
#include "platform/display.h"
#include "terminal_display.h"
#include "window.h"

namespace platform::graphics {
namespace {

class CanvasPresenter final : public Presenter {
 public:
  CanvasPresenter(int width, int height)
      : rgba_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    page::GraphicsStarted(width, height);
  }

  void Present(const Framebuffer& screen, const Palette& palette, bool changed) override {
    if (!changed && shown_) return;
    shown_ = true;
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t index : screen.pixels()) {
      const Rgb colour = palette[index & 0x0F];
      *out++ = colour.r;
      *out++ = colour.g;
      *out++ = colour.b;
      *out++ = 0xFF;
    }
    page::ShowScreen(rgba_.data(), screen.width(), screen.height());
  }

  // The page paints only when the run gives the browser control, at a wait
  // for a key, so a frame while drawing goes on would never be seen: the
  // screen is shown before each wait (and at the end) and not in between.
  std::chrono::steady_clock::duration FrameInterval() const override {
    return std::chrono::steady_clock::duration::max();
  }

 private:
  std::vector<std::uint8_t> rgba_;
  bool shown_ = false;
};

}  // namespace

bool WindowSystemAvailable() {
  return true;
}

void CloseWindowSystem() {}

std::unique_ptr<Presenter> OpenWindow(int width, int height) {
  return std::make_unique<CanvasPresenter>(width, height);
}

bool TerminalAvailable() {
  return false;
}

std::unique_ptr<Presenter> OpenTerminal(int, int) {
  return nullptr;
}

}  // namespace platform::graphics

namespace platform {

void RestoreTerminalDisplay() {}
void NoteTerminalResized() {}

}  // namespace platform
