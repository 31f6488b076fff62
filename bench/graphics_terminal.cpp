// The cost of one terminal frame: the whole picture drawn on a new terminal
// (pixel for pixel, or scaled to 80 x 24) in each colour mode, and a frame
// after one progress dot, which redraws a single cell.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "platform/graphics/graphics.h"
#include "platform/terminal/terminal_picture.h"
#include "test_support/headless_graphics.h"
#include "test_support/start_screen.h"

namespace {

using platform::terminal::ColourMode;

// The frame, the labels, and the screen picture in dithered greys.
bool DrawFinishedRun() {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  if (platform::GraphResult() != platform::kGrOk) return false;
  platform::SetColor(15);
  platform::Rectangle(155, 105, 255, 205);
  platform::OutTextXY(10, 10, test_support::start_screen::kLegend);
  platform::OutTextXY(120, 70, test_support::start_screen::kApertureCaption);
  platform::OutTextXY(350, 30, test_support::start_screen::kScreenCaption);
  // The fixed seed gives the same sequence of numbers in every run, so frame sizes can be compared
  // between runs.
  std::mt19937 random(7);
  const int greys[4] = {0, 8, 7, 15};
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100; ++j) {
      for (int k = 0; k < 4; ++k) {
        // k walks a 2 by 2 block: 0 to 3 give offsets (0, 0), (1, 0), (0, 1) and (1, 1). The last
        // block ends at x = 302 + 198 + 1 = 501, the last column of the 502 pixel wide picture.
        platform::PutPixel(302 + 2 * i + k % 2, 52 + 2 * j + k / 2, greys[random() % 4]);
      }
    }
  }
  platform::OutTextXY(20, 350, test_support::start_screen::kEndLabel);
  return true;
}

// Times whole frames in one colour mode at one terminal size. The drawing is made once, before the
// loop, and is not timed.
void FullFrame(benchmark::State& state, ColourMode mode, int columns, int rows) {
  if (!DrawFinishedRun()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A new Picture in each pass has no earlier frame behind it, so the whole picture is sent
    // every time; one kept across passes would measure updates, as BM_FrameAfterOneDot does.
    platform::terminal::Picture picture(mode, 502, 358);
    const std::string frame =
        picture.Frame(platform::DrawnFramebuffer(), platform::DriverPalette(), columns, rows, true);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  // The size of the last frame, not a sum over the passes.
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}

void BM_FullFrameTrueColour(benchmark::State& state) {
  FullFrame(state, ColourMode::kTrueColour, 502, 180);
}
void BM_FullFrame256(benchmark::State& state) {
  FullFrame(state, ColourMode::k256, 502, 180);
}
void BM_FullFrame16(benchmark::State& state) {
  FullFrame(state, ColourMode::k16, 502, 180);
}
// The same picture and colour mode as BM_FullFrameTrueColour, so the difference between them comes
// from the terminal size alone.
void BM_FullFrameScaledTo80x24(benchmark::State& state) {
  FullFrame(state, ColourMode::kTrueColour, 80, 24);
}
void BM_FullFrameScaledTo200x50(benchmark::State& state) {
  FullFrame(state, ColourMode::kTrueColour, 200, 50);
}

// Keeps one Picture for all passes. The first frame, sent before the loop, puts the whole picture
// on the terminal, so the timed frames carry just the change.
void BM_FrameAfterOneDot(benchmark::State& state) {
  if (!DrawFinishedRun()) {
    state.SkipWithError("graphics did not start");
    return;
  }
  platform::terminal::Picture picture(ColourMode::kTrueColour, 502, 358);
  (void)picture.Frame(platform::DrawnFramebuffer(), platform::DriverPalette(), 502, 180, true);
  std::size_t bytes = 0;
  int colour = 0;
  for (auto _ : state) {
    // The colour alternates 10, 0, 10, 0, so every pass changes the pixel; repeating a colour
    // would leave nothing to redraw. The first pass changes it too, because the point lies in the
    // dithered area, whose greys do not include 10.
    platform::PutPixel(400, 150, colour = 10 - colour);
    const std::string frame =
        picture.Frame(platform::DrawnFramebuffer(), platform::DriverPalette(), 502, 180, true);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}

BENCHMARK(BM_FullFrameTrueColour)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame256)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrame16)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameScaledTo80x24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullFrameScaledTo200x50)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameAfterOneDot)->Unit(benchmark::kMillisecond);

}  // namespace
