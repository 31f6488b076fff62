// The built program in a real window on a private X server: the numbers come
// through the pipe, the 400 cells and the final "k" are typed into the window
// as real key events, and the window's pixels are compared with the screen
// the run must show, built here from the geometry of cells and blocks and
// the band table.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/program_state.h"
#include "app/screen.h"
#include "diffraction/compute_field.h"
#include "platform/display.h"
#include "platform/framebuffer.h"
#include "platform/graphics.h"
#include "support/subprocess.h"
#include "support/x11_session.h"

namespace {

using testing_support::RgbImage;
using testing_support::XvfbSession;
using namespace std::chrono_literals;

// A double slit: barrier columns 8 and 13 open over rows 4 to 17.
bool IsOpen(int a, int b) { return (a == 8 || a == 13) && b >= 4 && b <= 17; }

void StartHeadlessGraphics() {
  platform::ResetGraphics();
  platform::UseHeadlessDisplay();
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, DIFFRACTION_DRIVER_PATH);
}

// The screen at the end of the run, drawn from first principles: the driver's
// frame and labels as the library draws them, then every cell as an outline
// or a solid square, then every screen point's 2x2 block by its band.
platform::Framebuffer ExpectedEndScreen(const app::ProgramState& computed) {
  StartHeadlessGraphics();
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

app::ProgramState ComputedField(int wavelength, int distance) {
  app::ProgramState state;
  state.Wavelength = platform::Real6::FromInt(wavelength);
  state.ScreenDistance = platform::Real6::FromInt(distance);
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      state.ApertureMask(a, b) = IsOpen(a, b) ? 1 : 0;
      state.OpenCellCount = static_cast<std::int16_t>(state.OpenCellCount + (IsOpen(a, b) ? 1 : 0));
    }
  }
  StartHeadlessGraphics();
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

// Counts the pixels of the window that differ from the screen scaled by the
// window's whole factor, centred with black borders.
int DifferingPixels(const RgbImage& window, const platform::Framebuffer& screen) {
  const int scale = std::min(window.width / screen.width(), window.height / screen.height());
  if (scale < 1) return window.width * window.height;
  const int left = (window.width - screen.width() * scale) / 2;
  const int top = (window.height - screen.height() * scale) / 2;
  int differing = 0;
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      const platform::Rgb colour = platform::ScreenPalette()[screen.At(x, y)];
      const std::uint32_t expected = (std::uint32_t{colour.r} << 16) |
                                     (std::uint32_t{colour.g} << 8) | std::uint32_t{colour.b};
      if (window.At(left + x * scale + scale / 2, top + y * scale + scale / 2) != expected) {
        ++differing;
      }
    }
  }
  return differing;
}

TEST(ProgramInWindow, KeysTypedIntoTheWindowBuildTheBarrierAndKEndsTheRun) {
  if (!testing_support::HavePrograms({"Xvfb", "xdotool", "xwd"})) {
    GTEST_SKIP() << "Xvfb, xdotool or xwd is not installed";
  }
  XvfbSession x(1280, 1024);
  ASSERT_TRUE(x.Started());

  testing_support::ChildResult result;
  std::thread program([&] {
    testing_support::ChildOptions options;
    options.program = DIFFRACTION_PROGRAM;
    options.environment = {"DISPLAY=" + x.display(), "SDL_AUDIODRIVER=dummy"};
    options.working_directory = testing_support::MakeTempDirectory();
    options.input = {{"100\n50\n"}};
    options.timeout = 90s;
    result = testing_support::RunChild(options);
  });

  const auto window_id = x.Shell("timeout 20 xdotool search --sync --onlyvisible --name diffraction");
  ASSERT_TRUE(window_id.has_value());
  const std::string id = window_id->substr(0, window_id->find('\n'));
  ASSERT_TRUE(x.Shell("xdotool windowfocus --sync " + id).has_value());
  ASSERT_TRUE(x.Shell("xdotool key --delay 2" + CellKeys()).has_value());

  const platform::Framebuffer expected = ExpectedEndScreen(ComputedField(100, 50));
  int differing = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto shot = x.Shell("xwd -silent -id " + id);
    ASSERT_TRUE(shot.has_value());
    const auto image = testing_support::ParseXwd(*shot);
    ASSERT_TRUE(image.has_value());
    differing = DifferingPixels(*image, expected);
    if (differing == 0) break;
    std::this_thread::sleep_for(100ms);
  }
  EXPECT_EQ(differing, 0) << "the window never showed the expected end screen";

  ASSERT_TRUE(x.Shell("xdotool key k").has_value());
  program.join();
  EXPECT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_status, 0) << result.errors;
}

}  // namespace
