// When the frames of a display that shows them go out: once per interval
// while drawing goes on, and a short burst of drawing after a pause in one
// frame when the run next waits, not in a frame at its start.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/graphics/presenter.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kInterval = std::chrono::milliseconds(50);

int g_frames = 0;
bool g_counting_display_on = false;

class CountingPresenter final : public platform::graphics::Presenter {
 public:
  void Present(const platform::Framebuffer&, const platform::Palette&, bool) override {
    ++g_frames;
  }
  Clock::duration FrameInterval() const override { return kInterval; }
};

class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::graphics::AddDisplay(
        {.available = [] { return g_counting_display_on; },
         .open = [](int, int) -> std::unique_ptr<platform::graphics::Presenter> {
           return std::make_unique<CountingPresenter>();
         },
         .close = nullptr});
    g_counting_display_on = true;
    platform::ResetGraphics();
    std::int16_t driver = platform::kDetect;
    std::int16_t mode = 0;
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    ASSERT_EQ(platform::GraphResult(), platform::kGrOk);
    g_frames = 0;
  }
  void TearDown() override {
    g_counting_display_on = false;
    platform::ResetGraphics();
  }
};

TEST_F(Frames, DrawingAfterAPauseGoesOutWhenTheRunNextWaits) {
  std::this_thread::sleep_for(2 * kInterval);
  for (int x = 0; x < 20; ++x) platform::PutPixel(x, 0, 15);
  platform::FinishDrawingDirectly();
  EXPECT_EQ(g_frames, 0) << "a frame at the start of the drawing";
  platform::PresentFramebuffer();  // what a wait for a key does first
  EXPECT_EQ(g_frames, 1);
}

TEST_F(Frames, DrawingThatGoesOnShowsAFramePerInterval) {
  const auto start = Clock::now();
  for (int k = 0; Clock::now() - start < 5 * kInterval; ++k) {
    platform::PutPixel(k % 640, 1, 7);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_GE(g_frames, 2);
  EXPECT_LE(g_frames, 5);
}

}  // namespace
