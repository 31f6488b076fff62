// The built program in a real window on a private X server: the numbers come
// through the pipe, the 400 cells and the final "k" are typed into the window
// as real key events, and the window's pixels are compared with the screen
// the run must show, built here from the geometry of cells and blocks and
// the band table.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "app/screen.h"
#include "diffraction/compute_field.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "state/program_state.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/headless_graphics.h"
#include "test_support/rgb_image.h"
#include "test_support/xvfb_session.h"

namespace {

using test_support::RgbImage;
using test_support::XvfbSession;
using namespace std::chrono_literals;

// A double slit: barrier columns 8 and 13 open over rows 4 to 17.
bool IsOpen(int a, int b) {
  return (a == 8 || a == 13) && b >= 4 && b <= 17;
}

// The screen at the end of the run, drawn from first principles: the driver's
// frame and labels as the library draws them, then every cell as an outline
// or a solid square, then every screen point's 2x2 block by its band.
platform::Framebuffer ExpectedEndScreen(const state::ProgramState& computed) {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  app::DrawFrameAndLabels();
  app::DrawEndLabel();
  platform::Framebuffer screen = platform::Screen();

  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      const int x = 5 * a + 150;
      const int y = 5 * b + 100;
      for (int px = x; px <= x + 5; ++px) {
        for (int py = y; py <= y + 5; ++py) {
          const bool edge = px == x || px == x + 5 || py == y || py == y + 5;
          if (!IsOpen(a, b) || edge) screen.Set(px, py, 15);
        }
      }
    }
  }
  const platform::Real6 hundred = platform::Real6::FromInt(100);
  const platform::Real6 n = platform::Real6::FromInt(computed.OpenCellCount);
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      const int level = platform::Round(computed.ScreenField(i, j) * hundred / n / n);
      // Top-left, top-right, bottom-left, bottom-right, by band.
      static constexpr struct {
        int above;
        std::uint8_t colours[4];
      } kBands[] = {{90, {15, 15, 15, 15}}, {75, {15, 7, 7, 15}}, {60, {7, 7, 7, 7}},
                    {45, {7, 8, 8, 7}},     {35, {8, 8, 8, 8}},   {20, {8, 0, 0, 8}},
                    {-1, {0, 0, 0, 0}}};
      for (const auto& band : kBands) {
        if (level > band.above) {
          const int x = 2 * i + 300;
          const int y = 2 * j + 50;
          screen.Set(x, y, band.colours[0]);
          screen.Set(x + 1, y, band.colours[1]);
          screen.Set(x, y + 1, band.colours[2]);
          screen.Set(x + 1, y + 1, band.colours[3]);
          break;
        }
      }
    }
  }
  return screen;
}

state::ProgramState ComputedField(int wavelength, int distance) {
  state::ProgramState state;
  state.Wavelength = platform::Real6::FromInt(wavelength);
  state.ScreenDistance = platform::Real6::FromInt(distance);
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      state.ApertureMask(a, b) = IsOpen(a, b) ? 1 : 0;
      state.OpenCellCount = static_cast<std::int16_t>(state.OpenCellCount + (IsOpen(a, b) ? 1 : 0));
    }
  }
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  diffraction::ComputeFieldReference(state);
  return state;
}

std::string CellKeys() {
  std::string keys;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) keys += IsOpen(a, b) ? " space" : " x";
  }
  return keys;
}

// The program started on a private X server with the given standard input,
// and its window.
class ProgramInWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::HavePrograms({"Xvfb", "xdotool", "xwd"})) {
      GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
    }
    x_ = std::make_unique<XvfbSession>(1280, 1024);
    ASSERT_TRUE(x_->Started());
  }

  void TearDown() override {
    if (program_.joinable()) {
      x_->Shell("xdotool key k");
      program_.join();
    }
  }

  void Start(const std::string& input) {
    program_ = std::thread([this, input] {
      test_support::ChildOptions options;
      options.program = DIFFRACTION_PROGRAM;
      options.environment = {"DISPLAY=" + x_->display(), "SDL_AUDIODRIVER=dummy"};
      options.working_directory = test_support::MakeTempDirectory();
      options.input = {{input}};
      options.timeout = 90s;
      result_ = test_support::RunChild(options);
    });
    const auto window_id = x_->Shell("xdotool search --sync --onlyvisible --name diffraction");
    ASSERT_TRUE(window_id.has_value());
    window_ = window_id->substr(0, window_id->find('\n'));
    ASSERT_TRUE(x_->Shell("xdotool windowfocus --sync " + window_).has_value());
  }

  // Waits until the window shows `screen` enlarged by the window's whole
  // factor: "", or how the last picture differed.
  std::string AwaitScreen(const RgbImage& screen) {
    std::string difference = "no picture taken";
    for (int attempt = 0; attempt < 150 && !difference.empty(); ++attempt) {
      if (attempt > 0) std::this_thread::sleep_for(100ms);
      const auto shot = x_->Shell("xwd -silent -id " + window_);
      if (!shot) continue;
      const auto image = test_support::ParseXwd(*shot, &difference);
      if (image) {
        difference = test_support::CompareScaled(*image, screen,
                                                 test_support::LargestWholeScale(*image, screen));
      }
    }
    return difference;
  }

  // Types "k" into the window and waits for the end of the run.
  void EndWithK() {
    ASSERT_TRUE(x_->Shell("xdotool key k").has_value());
    program_.join();
    EXPECT_FALSE(result_.timed_out);
    EXPECT_EQ(result_.exit_status, 0) << result_.errors;
  }

  std::unique_ptr<XvfbSession> x_;
  std::thread program_;
  std::string window_;
  test_support::ChildResult result_;
};

TEST_F(ProgramInWindow, KeysTypedIntoTheWindowBuildTheBarrierAndKEndsTheRun) {
  Start("100\n50\n");
  ASSERT_TRUE(x_->Shell("xdotool key --delay 2" + CellKeys()).has_value());
  const RgbImage expected =
      test_support::ImageOf(ExpectedEndScreen(ComputedField(100, 50)), platform::ScreenPalette());
  EXPECT_EQ(AwaitScreen(expected), "") << "the window never showed the expected end screen";
  EndWithK();
}

TEST_F(ProgramInWindow, BatchPictureIsTheEndScreenOfAPipedRun) {
  std::string cells;
  std::string barrier_file;
  for (int b = 1; b <= 20; ++b) {
    for (int a = 1; a <= 20; ++a) barrier_file += IsOpen(a, b) ? '.' : '#';
    barrier_file += '\n';
  }
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) cells += IsOpen(a, b) ? ' ' : '#';
  }
  const std::string work = test_support::MakeTempDirectory();
  std::ofstream(work + "/barrier.txt") << barrier_file;
  test_support::ChildOptions render;
  render.program = DIFFRACTION_RENDER_PROGRAM;
  render.arguments = {"--wavelength",        "70",    "--distance",       "35", "--aperture",
                      work + "/barrier.txt", "--png", work + "/batch.png"};
  const auto rendered = test_support::RunChild(render);
  ASSERT_EQ(rendered.exit_status, 0) << rendered.errors;
  const auto batch = test_support::ReadPng(work + "/batch.png");
  ASSERT_TRUE(batch.has_value());

  Start("70\n35\n" + cells);
  EXPECT_EQ(AwaitScreen(*batch), "") << "the window never showed the batch picture";
  EndWithK();
}

}  // namespace
