// The picture's PNG, encoded in memory: the screen an open barrier at
// wavelength 100 and distance 50 leaves, at scale 1 and 2, as a file and as
// a terminal's image; and the same screen in RGB at scale 2, compressed as
// a figure is.
#include "platform/framebuffer/png.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/pattern_drawing.h"
#include "app/run.h"
#include "field/compute_field.h"
#include "platform/graphics/graphics.h"
#include "state/program_state.h"
#include "test_support/headless_graphics.h"

namespace {

// Draws the screen on the first call only, through the static's initializer; later calls return
// the same framebuffer, so both benchmarks encode one picture and neither times the drawing.
// Graphics must be started first, because the progress dots and the pattern are both drawn on it.
const platform::Framebuffer& OpenBarrierScreen() {
  static const bool drawn = [] {
    test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
    state::ProgramState state;
    for (std::int16_t& cell : state.ApertureMask) cell = 1;
    // Set by hand along with the mask, and must agree with it: 20 by 20 cells, all open.
    state.OpenCellCount = 400;
    state.Wavelength = platform::Real6::FromInt(100);
    state.ScreenDistance = platform::Real6::FromInt(50);
    // Fills ScreenField in the same state that ShowPattern is given next, so the two calls cannot
    // change places.
    field::ComputeField(app::FieldSetupOf(state), state.ScreenField, app::DrawProgressDots);
    app::ShowPattern(state);
    return true;
  }();
  benchmark::DoNotOptimize(drawn);
  return platform::DrawnFramebuffer();
}

void BM_EncodePng(benchmark::State& bench) {
  const platform::Framebuffer& framebuffer = OpenBarrierScreen();
  const auto scale = static_cast<int>(bench.range(0));
  const auto use = bench.range(1) == 0 ? platform::PngUse::kFile : platform::PngUse::kTerminal;
  // Declared outside the loop so that the size of the last encoding can be reported after it.
  std::string bytes;
  for (auto _ : bench) {
    // Any result but 0 is a failure; it ends the benchmark with an error instead of a time for
    // unfinished work.
    if (platform::EncodePng(framebuffer, platform::DriverPalette(), scale, bytes, use) != 0) {
      bench.SkipWithError("the PNG could not be encoded");
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
  bench.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodePng)
    ->ArgNames({"scale", "terminal"})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond);

void BM_EncodeRgbPng(benchmark::State& bench) {
  const platform::Framebuffer& framebuffer = OpenBarrierScreen();
  constexpr int kScale = 2;
  const int width = framebuffer.width() * kScale;
  const int height = framebuffer.height() * kScale;
  std::vector<std::uint8_t> rgb;
  // Three bytes for each pixel, reserved at once so the inserts below never reallocate. The casts
  // come before the multiplication, so it is done in std::size_t and not in int.
  rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division repeats pixels: x = 0 and 1 both read column 0, 2 and 3 read column 1, so
      // each screen pixel becomes a 2 by 2 block. The palette is applied here, before the loop, so
      // the timing covers the encoding alone.
      const platform::Rgb colour =
          platform::DriverPalette()[framebuffer.At(x / kScale, y / kScale)];
      rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
    }
  }
  std::string bytes;
  for (auto _ : bench) {
    if (platform::EncodeRgbPng(width, height, rgb, bytes) != 0) {
      bench.SkipWithError("the PNG could not be encoded");
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
  bench.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodeRgbPng)->Unit(benchmark::kMicrosecond);

}  // namespace
