// The wave sum with all 400 cells open at wavelength 100 and distance 50:
// the literal kernel, the shipping kernel on one thread and on every core,
// and the same sum as a plain double loop as one would first write it.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>
#include <thread>

#include "diffraction/compute_field.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "state/program_state.h"

namespace {

state::ProgramState OpenBarrier() {
  state::ProgramState state;
  for (std::int16_t& cell : state.ApertureMask) cell = 1;
  state.OpenCellCount = 400;
  state.Wavelength = platform::Real6::FromInt(100);
  state.ScreenDistance = platform::Real6::FromInt(50);
  return state;
}

// The dots go to a screen that shows nothing.
void StartHeadlessGraphics() {
  static const bool started = [] {
    platform::UseHeadlessDisplay();
    std::int16_t driver = platform::kDetect;
    std::int16_t mode = 0;
    platform::DetectGraph(driver, mode);
    platform::InitGraph(driver, mode, DIFFRACTION_DRIVER_PATH);
    return true;
  }();
  benchmark::DoNotOptimize(started);
}

void BM_ReferenceKernel(benchmark::State& bench) {
  StartHeadlessGraphics();
  state::ProgramState state = OpenBarrier();
  for (auto _ : bench) {
    diffraction::ComputeFieldReference(state);
    benchmark::DoNotOptimize(state.ScreenField);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
}
BENCHMARK(BM_ReferenceKernel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShippingKernel(benchmark::State& bench) {
  StartHeadlessGraphics();
  state::ProgramState state = OpenBarrier();
  const auto workers = static_cast<unsigned>(bench.range(0));
  for (auto _ : bench) {
    diffraction::ComputeField(state, {.workers = workers, .column_drawn = {}});
    benchmark::DoNotOptimize(state.ScreenField);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
  bench.counters["workers"] =
      static_cast<double>(workers != 0 ? workers : std::thread::hardware_concurrency());
}
// 0: one worker per core.
BENCHMARK(BM_ShippingKernel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a first version in double precision looks like: every term computed
// from scratch with the library's sqrt and sin.
void BM_PlainDoubleLoop(benchmark::State& bench) {
  std::array<std::array<int, 20>, 20> mask{};
  for (auto& column : mask) column.fill(1);
  std::array<std::array<double, 100>, 100> field{};
  double lambda = 100;
  double distance = 50;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(lambda);
    benchmark::DoNotOptimize(distance);
    for (int i = 1; i <= 100; ++i) {
      for (int j = 1; j <= 100; ++j) {
        double sum = 0;
        for (int a = 1; a <= 20; ++a) {
          for (int b = 1; b <= 20; ++b) {
            if (mask[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)] != 1)
              continue;
            const double dx = i + a - 40;
            const double dy = j + b - 40;
            const double r = std::sqrt(distance * distance + dx * dx + dy * dy);
            sum += std::sin(2 * std::numbers::pi / lambda * r);
          }
        }
        field[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = sum * sum;
      }
    }
    benchmark::DoNotOptimize(field);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
}
BENCHMARK(BM_PlainDoubleLoop)->Unit(benchmark::kMillisecond);

}  // namespace
