/*
 * Builds program states for the field tests, runs a kernel on them and collects what it left. The
 * drawn framebuffer outlives a run and RunKernel does not clear it, so call
 * ClearHeadlessFramebuffer first, or dots of an earlier run mix with the new ones.
 */
#include "field_fixture.h"

#include <cstdio>
#include <stdexcept>

#include "field/compute_field.h"
#include "platform/graphics/graphics.h"
#include "test_support/headless_graphics.h"

namespace field::fixture {

using platform::Real6;

void ClearHeadlessFramebuffer() {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  if (platform::GraphResult() != platform::kGrOk) {
    throw std::runtime_error("no headless graphics: driver file not found in " +
                             std::string(DIFFRACTION_TEST_DRIVER_DIR));
  }
}

const platform::Framebuffer& CurrentFramebuffer() {
  return platform::DrawnFramebuffer();
}

Real6 Number(const char* text) {
  const std::optional<Real6> value = platform::ParseReal(text);
  if (!value) throw std::invalid_argument(std::string("not a number: ") + text);
  return *value;
}

state::ProgramState StateWith(std::initializer_list<std::pair<int, int>> open_cells,
                              Real6 wavelength, Real6 distance) {
  state::ProgramState state;
  for (const auto& [a, b] : open_cells) {
    state.ApertureMask(a, b) = 1;
    // Counts listed pairs, not distinct cells, so list each cell once: {10, 8} given twice would
    // count 2 for one open cell.
    ++state.OpenCellCount;
  }
  state.Wavelength = wavelength;
  state.ScreenDistance = distance;
  return state;
}

state::ProgramState AllOpen(Real6 wavelength, Real6 distance) {
  state::ProgramState state = StateWith({}, wavelength, distance);
  for (std::int16_t& cell : state.ApertureMask) cell = 1;
  // StateWith counted nothing for its empty list; 20 x 20 cells are now open.
  state.OpenCellCount = 400;
  return state;
}

void Shipping(state::ProgramState& state) {
  ComputeField(state);
}
void Reference(state::ProgramState& state) {
  ComputeFieldReference(state);
}

KernelRun RunKernel(const Kernel& kernel, state::ProgramState state) {
  KernelRun run;
  try {
    // The kernel changes this function's own copy of the state, so the points written before a
    // stop can still be read below.
    kernel(state);
  } catch (const platform::RunError& error) {
    run.stop = error;
  }
  run.field = state.ScreenField;
  run.screen = platform::DrawnFramebuffer();
  return run;
}

std::string Describe(const std::optional<platform::RunError>& stop) {
  if (!stop) return "no stop";
  return platform::FormatRunErrorReport(*stop);
}

int CountDots(const platform::Framebuffer& framebuffer) {
  int dots = 0;
  for (int i = 1; i <= 100; ++i) {
    // The points run from (302, 52) to (500, 250), two pixels apart.
    for (int j = 1; j <= 100; ++j) dots += framebuffer.At(2 * i + 300, 2 * j + 50) == 10 ? 1 : 0;
  }
  return dots;
}

}  // namespace field::fixture
