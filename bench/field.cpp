// The wave sum with all 400 cells open at wavelength 100 and distance 50:
// the literal kernel, the shipping kernel on one thread and on every CPU the
// process may use, and the same sum as a plain double loop as one would
// first write it.
#include <benchmark/benchmark.h>

#include "field/compute_field.h"
#include "plain_double_loop.h"
#include "state/program_state.h"
#include "test_support/headless_graphics.h"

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
    test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
    return true;
  }();
  benchmark::DoNotOptimize(started);
}

void BM_ReferenceKernel(benchmark::State& bench) {
  StartHeadlessGraphics();
  state::ProgramState state = OpenBarrier();
  for (auto _ : bench) {
    field::ComputeFieldReference(state);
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
    field::ComputeField(state, {.workers = workers, .column_drawn = {}});
    benchmark::DoNotOptimize(state.ScreenField);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
  bench.counters["workers"] = static_cast<double>(workers != 0 ? workers : field::UsableCpuCount());
}
// 0: one worker per CPU the process may use.
BENCHMARK(BM_ShippingKernel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One worker at each width of the sum: 2, 4 (AVX2) and 8 (AVX-512) points
// to a register, where the CPU has them.
void BM_ShippingKernelLanes(benchmark::State& bench) {
  StartHeadlessGraphics();
  state::ProgramState state = OpenBarrier();
  const auto lanes = static_cast<unsigned>(bench.range(0));
  for (auto _ : bench) {
    field::ComputeField(state, {.workers = 1, .column_drawn = {}, .lanes = lanes});
    benchmark::DoNotOptimize(state.ScreenField);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
}
BENCHMARK(BM_ShippingKernelLanes)->Arg(2)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

// What a first version in double precision looks like: every term computed
// from scratch with the library's sqrt and sin.
void BM_PlainDoubleLoop(benchmark::State& bench) {
  bench::PlainMask mask{};
  for (auto& column : mask) column.fill(1);
  bench::PlainField field{};
  double lambda = 100;
  double distance = 50;
  for (auto _ : bench) {
    benchmark::DoNotOptimize(lambda);
    benchmark::DoNotOptimize(distance);
    bench::PlainDoubleLoop(mask, lambda, distance, field);
    benchmark::DoNotOptimize(field);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
}
BENCHMARK(BM_PlainDoubleLoop)->Unit(benchmark::kMillisecond);

}  // namespace
