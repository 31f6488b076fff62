// The page's canvas as a display of the graphics screen: each frame goes to
// the page as RGBA through the driver file's palette.
#include "platform/web/page_display.h"

#include <chrono>
#include <memory>
#include <vector>

#include "page_bridge.h"
#include "platform/graphics/presenter.h"

namespace platform {
namespace {

class CanvasPresenter final : public graphics::Presenter {
 public:
  CanvasPresenter(int width, int height)
      : rgba_(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    web::GraphicsStarted(width, height);
  }

  void Present(const Framebuffer& framebuffer, const Palette& palette, bool changed) override {
    if (!changed && shown_) return;
    shown_ = true;
    std::uint8_t* out = rgba_.data();
    for (const std::uint8_t index : framebuffer.pixels()) {
      const Rgb colour = palette[index & 0x0F];
      *out++ = colour.r;
      *out++ = colour.g;
      *out++ = colour.b;
      *out++ = 0xFF;
    }
    web::ShowScreen(rgba_.data(), framebuffer.width(), framebuffer.height());
  }

  // The page paints only when the run gives the browser control, at a wait
  // for a key, so a frame while drawing goes on would never be seen: the
  // screen is shown before each wait (and at the end) and not in between.
  bool ShowsFrames() const override { return false; }
  std::chrono::steady_clock::duration FrameInterval() const override {
    return std::chrono::steady_clock::duration::max();
  }

 private:
  std::vector<std::uint8_t> rgba_;
  bool shown_ = false;
};

bool CanvasAvailable() {
  return true;
}

std::unique_ptr<graphics::Presenter> OpenCanvas(int width, int height) {
  return std::make_unique<CanvasPresenter>(width, height);
}

}  // namespace

void UsePageDisplay() {
  graphics::AddDisplay({.available = CanvasAvailable, .open = OpenCanvas, .close = nullptr});
}

}  // namespace platform
