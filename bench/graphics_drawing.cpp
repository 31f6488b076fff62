// The cost of drawing through the graphics library: 10,000 PutPixel calls
// (one progress dot per screen point) headless and into a window, and one
// full frame shown in a window.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdint>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/window/window_display.h"

namespace {

bool Start(bool window) {
  platform::ResetGraphics();
  if (window) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    platform::UseWindowDisplay();
  } else {
    platform::UseHeadlessDisplay();
  }
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
  return platform::GraphResult() == platform::kGrOk;
}

void DrawDots(benchmark::State& state, bool window) {
  if (!Start(window)) {
    state.SkipWithError("graphics did not start");
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      for (int j = 0; j < 100; ++j) platform::PutPixel(300 + 2 * i, 50 + 2 * j, 10);
    }
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  platform::ResetGraphics();
}

void BM_TenThousandPixelsHeadless(benchmark::State& state) {
  DrawDots(state, false);
}
void BM_TenThousandPixelsInAWindow(benchmark::State& state) {
  DrawDots(state, true);
}

void BM_WindowFrame(benchmark::State& state) {
  if (!Start(true)) {
    state.SkipWithError("graphics did not start");
    return;
  }
  int colour = 0;
  for (auto _ : state) {
    platform::PutPixel(0, 0, ++colour);  // a change, so the frame is really shown
    platform::PresentFramebuffer();
  }
  platform::ResetGraphics();
}

BENCHMARK(BM_TenThousandPixelsHeadless);
BENCHMARK(BM_TenThousandPixelsInAWindow);
BENCHMARK(BM_WindowFrame);

}  // namespace
