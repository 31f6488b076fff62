// The wave sum with all 400 cells open at wavelength 100 and distance 50:
// the literal kernel, the shipping kernel on one thread and on every CPU the
// process may use, and the same sum as a plain double loop as one would
// first write it.
#include <benchmark/benchmark.h>

#include "field/compute_field.h"
#include "plain_double_loop.h"
#include "state/program_state.h"

namespace {

field::FieldSetup OpenAperture() {
  field::FieldSetup setup{.aperture = {},
                          .wavelength = platform::Real6::FromInt(100),
                          .distance = platform::Real6::FromInt(50)};
  for (std::int16_t& cell : setup.aperture) cell = 1;
  return setup;
}

void BM_ReferenceKernel(benchmark::State& bench) {
  const field::FieldSetup setup = OpenAperture();
  state::FieldGrid field;
  for (auto _ : bench) {
    field::ComputeFieldReference(setup, field);
    benchmark::DoNotOptimize(field);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
}
BENCHMARK(BM_ReferenceKernel)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_ShippingKernel(benchmark::State& bench) {
  const field::FieldSetup setup = OpenAperture();
  state::FieldGrid field;
  const auto workers = static_cast<unsigned>(bench.range(0));
  for (auto _ : bench) {
    field::ComputeField(setup, field, {}, {.workers = workers});
    benchmark::DoNotOptimize(field);
  }
  bench.SetItemsProcessed(bench.iterations() * 4'000'000);
  bench.counters["workers"] = static_cast<double>(workers != 0 ? workers : field::UsableCpuCount());
}
// 0: one worker per CPU the process may use.
BENCHMARK(BM_ShippingKernel)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// One worker at each width of the sum: 2, 4 (AVX2) and 8 (AVX-512) points
// to a register, where the CPU has them.
void BM_ShippingKernelLanes(benchmark::State& bench) {
  const field::FieldSetup setup = OpenAperture();
  state::FieldGrid field;
  const auto lanes = static_cast<unsigned>(bench.range(0));
  for (auto _ : bench) {
    field::ComputeField(setup, field, {}, {.workers = 1, .lanes = lanes});
    benchmark::DoNotOptimize(field);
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
