// The window's own events, on SDL's offscreen video driver: the close button
// and the screenshot key.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "platform/window/window_display.h"
#include "test_support/environment.h"
#include "test_support/files.h"
#include "test_support/golden_image.h"
#include "test_support/rgb_image.h"
#include "test_support/start_screen.h"

namespace {

namespace fs = std::filesystem;
using platform::DrawnFramebuffer;
using test_support::CaptureStandardOutput;
using test_support::ScopedEnvironment;
using test_support::TempDirectory;
using test_support::WorkingDirectory;

using test_support::start_screen::kLegend;

// The window on SDL's offscreen video driver: no desktop needed.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetGraphics();
    platform::UseWindowDisplay();
    bool offscreen = false;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
      offscreen = offscreen || std::string(SDL_GetVideoDriver(i)) == "offscreen";
    }
    if (!offscreen) GTEST_SKIP() << "SDL has no offscreen video driver here";
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    platform::DetectGraph(driver, mode);
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    ASSERT_EQ(platform::GraphResult(), platform::kGrOk);
  }
  void TearDown() override { platform::ResetGraphics(); }

  // Events reach the library while drawing goes on, once a frame's time passed.
  // Draws a pixel now and then until `done` holds or five seconds passed, so
  // the window takes its events at its next frame however long the frames
  // of a loaded machine last.
  template <typename Done>
  static void DrawUntil(Done done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      platform::PutPixel(0, 0, 1);
    }
  }

  ScopedEnvironment offscreen_{"SDL_VIDEODRIVER", "offscreen"};
  // Without a GPU the offscreen driver gains nothing from EGL, whose libraries
  // leave allocations behind when SDL unloads them.
  ScopedEnvironment no_egl_{"SDL_VIDEO_EGL_DRIVER", "none"};
};

TEST_F(WindowTest, TheCloseButtonEndsTheRunLikeCtrlC) {
  platform::PutPixel(5, 5, 15);
  platform::PresentFramebuffer();
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  int status = -1;
  const std::string written = CaptureStandardOutput([&] {
    try {
      DrawUntil([] { return false; });
    } catch (const platform::ExitStop& stop) {
      status = stop.exit_status();
    }
  });
  EXPECT_EQ(status, 255);
  EXPECT_EQ(written, "") << "nothing is written for it";
}

TEST_F(WindowTest, PrintScreenSavesTheScreenAsPng) {
  TempDirectory scratch;
  WorkingDirectory in_scratch(scratch.path());
  platform::SetColor(15);
  platform::Rectangle(155, 105, 255, 205);
  platform::OutTextXY(10, 10, kLegend);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_PRINTSCREEN;
  key.key.keysym.sym = SDLK_PRINTSCREEN;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  key.type = SDL_KEYUP;
  ASSERT_EQ(SDL_PushEvent(&key), 1);
  DrawUntil([&] { return !fs::is_empty(scratch.path()); });

  std::vector<fs::path> saved;
  for (const auto& entry : fs::directory_iterator(scratch.path())) saved.push_back(entry.path());
  ASSERT_EQ(saved.size(), 1u);
  const std::string name = saved[0].filename().string();
  // diffraction-YYYYMMDD-HHMMSS.png
  EXPECT_EQ(name.size(), std::string("diffraction-20261222-153012.png").size()) << name;
  EXPECT_EQ(name.rfind("diffraction-", 0), 0u) << name;
  const auto image = test_support::ReadPng(saved[0]);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, 640);
  ASSERT_EQ(image->height, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) {
      ASSERT_EQ(image->At(x, y), platform::DriverPalette()[DrawnFramebuffer().At(x, y)])
          << x << "," << y;
    }
  }
}

}  // namespace
