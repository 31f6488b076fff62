// Nanoseconds per Real6 operation, and per whole wave term of the field sum,
// with the operands of a typical run (wavelength 100, distance 50).
#include "platform/real6/real6.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/real6/real6_unpacked.h"

namespace {

using platform::Real6;

// Offsets dx, dy over -38..80 as the screen and barrier indices give them.
std::vector<std::int32_t> Offsets() {
  std::vector<std::int32_t> offsets;
  for (std::int32_t i = 1; i <= 100; i += 7) {
    for (std::int32_t a = 1; a <= 20; a += 3) offsets.push_back(i + a - 40);
  }
  return offsets;
}

// Sine arguments of the wave terms: (2*pi/100) * r for r from 50 up.
std::vector<Real6> Phases() {
  std::vector<Real6> phases;
  const Real6 wave_number = platform::kTwoPi / Real6::FromInt(100);
  for (std::int32_t dx : Offsets()) {
    const Real6 r = platform::Sqrt(Real6::FromInt(2500 + dx * dx));
    phases.push_back(wave_number * r);
  }
  return phases;
}

void BM_Add(benchmark::State& state) {
  // A dependent chain, like the running sum of the wave terms.
  const std::vector<Real6> terms = Phases();
  std::vector<Real6> signed_terms;
  for (std::size_t i = 0; i < terms.size(); ++i) {
    signed_terms.push_back(platform::Sin(terms[i]));
  }
  Real6 sum;
  std::size_t i = 0;
  for (auto _ : state) {
    sum = sum + signed_terms[i];
    if (++i == signed_terms.size()) i = 0;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_Add);

void BM_AddUnpacked(benchmark::State& state) {
  // The same chain with the sum kept unpacked.
  std::vector<platform::real6::Unpacked> terms;
  for (Real6 phase : Phases()) terms.push_back(platform::real6::Unpack(platform::Sin(phase)));
  platform::real6::Unpacked sum;
  std::size_t i = 0;
  for (auto _ : state) {
    sum = platform::real6::Add(sum, terms[i]);
    if (++i == terms.size()) i = 0;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_AddUnpacked);

template <typename Operation>
void RunBinary(benchmark::State& state, Operation operation) {
  const std::vector<Real6> values = Phases();
  std::size_t i = 0;
  for (auto _ : state) {
    const std::size_t j = i + 1 == values.size() ? 0 : i + 1;
    benchmark::DoNotOptimize(operation(values[i], values[j]));
    i = j;
  }
}

void BM_Multiply(benchmark::State& state) {
  RunBinary(state, [](Real6 a, Real6 b) { return a * b; });
}
BENCHMARK(BM_Multiply);

void BM_Divide(benchmark::State& state) {
  RunBinary(state, [](Real6 a, Real6 b) { return a / b; });
}
BENCHMARK(BM_Divide);

void BM_Sqrt(benchmark::State& state) {
  RunBinary(state, [](Real6 a, Real6) { return platform::Sqrt(a); });
}
BENCHMARK(BM_Sqrt);

void BM_Sin(benchmark::State& state) {
  RunBinary(state, [](Real6 a, Real6) { return platform::Sin(a); });
}
BENCHMARK(BM_Sin);

void BM_WaveTerm(benchmark::State& state) {
  // One term exactly as the field sum forms it, added to a running sum.
  const std::vector<std::int32_t> offsets = Offsets();
  const Real6 wavelength = Real6::FromInt(100);
  const Real6 distance = Real6::FromInt(50);
  Real6 sum;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::int32_t dx = offsets[i];
    const std::int32_t dy = offsets[offsets.size() - 1 - i];
    Real6 r = platform::Sqrt(distance * distance + Real6::FromInt(dx * dx));
    r = platform::Sqrt(r * r + Real6::FromInt(dy * dy));
    const Real6 s = platform::Sin((platform::kTwoPi / wavelength) * r);
    sum = sum + s;
    if (++i == offsets.size()) i = 0;
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_WaveTerm);

void BM_ParseReal(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(platform::ParseReal("123.456e-7"));
}
BENCHMARK(BM_ParseReal);

}  // namespace
