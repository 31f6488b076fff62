// The run's serial phases around the wave sum, in process: the graphics
// started with the frame and labels drawn and the barrier's 400 keys typed
// into the editor; the picture drawn from a computed field; the renderer's
// summary line. Each as the open preset at wavelength 100 and distance 50
// leaves it, so that they can be compared with bench_whole_process.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "aperture/edit_aperture.h"
#include "app/frame_and_labels.h"
#include "app/pattern_drawing.h"
#include "app/run.h"
#include "barriers/cell_keys.h"
#include "barriers/presets.h"
#include "field/compute_field.h"
#include "platform/console/key_source.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "state/program_state.h"
#include "tools/render/summary_line.h"

namespace {

const state::ApertureGrid& OpenBarrier() {
  return barriers::FindPreset("open")->barrier;
}

// The graphics started, the frame drawn and the barrier edited from its keys.
bool StartAndEdit(state::ProgramState& state) {
  platform::ResetGraphics();
  platform::UseHeadlessDisplay();
  app::InitGraphics(state, DIFFRACTION_TEST_DRIVER_DIR);
  if (platform::GraphResult() != platform::kGrOk) return false;
  state.OpenCellCount = 0;
  app::DrawFrameAndLabels();
  for (const char key : barriers::CellKeys(OpenBarrier())) {
    platform::PushCharacterKey(static_cast<std::uint8_t>(key));
  }
  aperture::EditAperture(state);
  return true;
}

state::ProgramState& ComputedState() {
  static state::ProgramState* const computed = [] {
    auto* state = new state::ProgramState{};
    state->Wavelength = platform::Real6::FromInt(100);
    state->ScreenDistance = platform::Real6::FromInt(50);
    if (StartAndEdit(*state)) {
      field::ComputeField(app::FieldSetupOf(*state), state->ScreenField, app::DrawProgressDots);
    }
    return state;
  }();
  return *computed;
}

void BM_StartGraphicsAndEditBarrier(benchmark::State& bench) {
  for (auto _ : bench) {
    state::ProgramState state{};
    if (!StartAndEdit(state)) {
      bench.SkipWithError("graphics did not start");
      return;
    }
    benchmark::DoNotOptimize(state.OpenCellCount);
  }
  platform::ResetGraphics();
}
BENCHMARK(BM_StartGraphicsAndEditBarrier)->Unit(benchmark::kMicrosecond);

void BM_ShowPattern(benchmark::State& bench) {
  state::ProgramState& state = ComputedState();
  for (auto _ : bench) {
    app::ShowPattern(state);
    benchmark::DoNotOptimize(state.IntensityLevel);
  }
}
BENCHMARK(BM_ShowPattern)->Unit(benchmark::kMicrosecond);

void BM_SummaryLine(benchmark::State& bench) {
  const state::ProgramState& state = ComputedState();
  for (auto _ : bench) {
    std::string line = tools::render::SummaryLine(state);
    benchmark::DoNotOptimize(line);
  }
}
BENCHMARK(BM_SummaryLine)->Unit(benchmark::kMicrosecond);

}  // namespace
