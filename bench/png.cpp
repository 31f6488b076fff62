// The picture's PNG, encoded in memory: the screen an open barrier at
// wavelength 100 and distance 50 leaves, at scale 1 and 2.
#include "platform/framebuffer/png.h"

#include <benchmark/benchmark.h>

#include <string>

#include "field/compute_field.h"
#include "field/show_pattern.h"
#include "platform/graphics/graphics.h"
#include "state/program_state.h"
#include "test_support/headless_graphics.h"

namespace {

const platform::Framebuffer& OpenBarrierScreen() {
  static const bool drawn = [] {
    test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
    state::ProgramState state;
    for (std::int16_t& cell : state.ApertureMask) cell = 1;
    state.OpenCellCount = 400;
    state.Wavelength = platform::Real6::FromInt(100);
    state.ScreenDistance = platform::Real6::FromInt(50);
    field::ComputeField(state);
    field::ShowPattern(state);
    return true;
  }();
  benchmark::DoNotOptimize(drawn);
  return platform::DrawnFramebuffer();
}

void BM_EncodePng(benchmark::State& bench) {
  const platform::Framebuffer& framebuffer = OpenBarrierScreen();
  const auto scale = static_cast<int>(bench.range(0));
  std::string bytes;
  for (auto _ : bench) {
    if (platform::EncodePng(framebuffer, platform::DriverPalette(), scale, bytes) != 0) {
      bench.SkipWithError("the PNG could not be encoded");
      return;
    }
    benchmark::DoNotOptimize(bytes);
  }
  bench.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_EncodePng)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
