/*
 * Supplies a stateless presenter whose Present ignores its arguments, handed out as an owned
 * Presenter.
 */
#include "headless_presenter.h"

#include <chrono>

namespace platform::graphics {
namespace {

class HeadlessPresenter final : public Presenter {
 public:
  void Present(const Framebuffer&, const Palette&, bool) override {}
  std::chrono::steady_clock::duration FrameInterval() const override {
    // The longest duration there is: adding it to a positive time point overflows.
    return std::chrono::steady_clock::duration::max();
  }
  bool ShowsFrames() const override { return false; }
};

}  // namespace

std::unique_ptr<Presenter> OpenHeadlessPresenter() {
  return std::make_unique<HeadlessPresenter>();
}

}  // namespace platform::graphics
