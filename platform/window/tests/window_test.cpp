// A real window under Xvfb: the probe draws the program's frame and labels,
// xwd takes the window's picture, and every pixel of it must be the screen's
// pixel scaled by the window's whole-number factor.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "platform/graphics/graphics.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/headless_graphics.h"
#include "test_support/probe_screen.h"
#include "test_support/rgb_image.h"
#include "test_support/xvfb_session.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildOptions;
using test_support::RunChild;

// Runs a tool on the display to its end: its exit status, -1 if it was
// killed or took over 20 seconds.
int RunOnDisplay(const test_support::XvfbSession& x, const std::string& program,
                 const std::vector<std::string>& arguments) {
  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  options.environment = {x.DisplaySetting()};
  options.timeout = std::chrono::seconds(20);
  return RunChild(options).exit_status;
}

// "" when the window has the expected size; else what it has.
std::string CompareSize(const test_support::RgbImage& window, int width, int height) {
  if (window.width == width && window.height == height) return "";
  std::ostringstream size;
  size << "window " << window.width << "x" << window.height << ", expected " << width << "x"
       << height;
  return size.str();
}

TEST(RealWindowTest, ShowsTheFrameAndLabelsPixelExactUnderXvfb) {
  const auto xwd = test_support::FindProgram("xwd");
  TEST_SUPPORT_NEED_PROGRAMS({"Xvfb", "xwd"});

  const test_support::XvfbSession x(1280, 1024);
  ASSERT_TRUE(x.Started()) << "Xvfb did not start";

  test_support::ChildCommand probe_command;
  probe_command.program = DIFFRACTION_TEST_WINDOW_PROBE;
  probe_command.arguments = {DIFFRACTION_TEST_DRIVER_DIR};
  probe_command.environment = {
      x.DisplaySetting(), "SDL_VIDEODRIVER=x11",
      "LSAN_OPTIONS=print_suppressions=0:suppressions=" DIFFRACTION_TEST_LSAN_SUPPRESSIONS};
  test_support::RunningChild probe(probe_command);
  ASSERT_TRUE(probe.started());
  const auto ready = probe.ReadLine(std::chrono::seconds(30));
  ASSERT_TRUE(ready.has_value()) << "the probe did not report its window";
  std::istringstream words(*ready);
  std::string word;
  unsigned long window_id = 0;
  long long startup_us = 0;
  words >> word >> window_id >> startup_us;
  ASSERT_EQ(word, "ready");
  std::printf("window start-up to the first frame: %.1f ms\n",
              static_cast<double>(startup_us) / 1000);
  ::testing::Test::RecordProperty("window_startup_us", std::to_string(startup_us));

  // The same screen drawn here without a display.
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  test_support::DrawProbeScreen(false);

  const test_support::TempDirectory scratch;
  const fs::path dump = scratch.path() / "window.xwd";
  const test_support::RgbImage screen =
      test_support::ImageOf(platform::DrawnFramebuffer(), platform::DriverPalette());
  // The window may take a moment to show a frame: look again until it does.
  const auto picture_difference = [&](int scale, int width, int height) {
    std::string difference = "no picture taken";
    for (int attempt = 0; attempt < 30 && !difference.empty(); ++attempt) {
      if (RunOnDisplay(x, *xwd,
                       {"-silent", "-id", std::to_string(window_id), "-out", dump.string()}) != 0) {
        return std::string("xwd failed");
      }
      const auto picture = test_support::ParseXwd(test_support::ReadFile(dump), &difference);
      if (!picture) return difference;
      difference = CompareSize(*picture, width, height);
      if (difference.empty()) difference = test_support::CompareScaled(*picture, screen, scale);
      if (!difference.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return difference;
  };
  // 1280 x 1024 holds the 640 x 480 screen twice over, not three times.
  EXPECT_EQ(picture_difference(2, 1280, 960), "");

  // Made smaller by hand: the largest whole factor that fits is 1, with
  // black borders around.
  const auto xdotool = test_support::FindProgram("xdotool");
  if (xdotool) {
    ASSERT_EQ(RunOnDisplay(x, *xdotool, {"windowsize", std::to_string(window_id), "700", "500"}),
              0);
    EXPECT_EQ(picture_difference(1, 700, 500), "");
  }
  EXPECT_EQ(probe.Finish(std::chrono::seconds(20)), std::optional<int>(0));
  platform::ResetGraphics();
}

}  // namespace
