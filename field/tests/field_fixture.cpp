/*
 * Turns cell lists and decimal texts into program states, and runs a kernel on such a state so
 * that two runs can be compared. RunKernel passes the kernel the setup drawn from the state, a
 * copy of its screen field and a callback that checks the order of the points told. A RunError
 * ends up in the result rather than in the test.
 */
#include "field_fixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>

namespace field::fixture {

using platform::Real6;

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
    // Counts list entries, not cells, so the pairs must be distinct for the count to match the
    // mask.
    ++state.OpenCellCount;
  }
  state.Wavelength = wavelength;
  state.ScreenDistance = distance;
  return state;
}

state::ProgramState AllOpen(Real6 wavelength, Real6 distance) {
  state::ProgramState state = StateWith({}, wavelength, distance);
  for (std::int16_t& cell : state.ApertureMask) cell = 1;
  state.OpenCellCount = 400;
  return state;
}

FieldSetup SetupOf(const state::ProgramState& state) {
  return {.aperture = state.ApertureMask,
          .wavelength = state.Wavelength,
          .distance = state.ScreenDistance};
}

void Shipping(const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed) {
  ComputeField(setup, field, points_summed);
}
void Reference(const FieldSetup& setup, state::FieldGrid& field,
               const PointsSummed& points_summed) {
  ComputeFieldReference(setup, field, points_summed);
}

KernelRun RunKernel(const Kernel& kernel, const state::ProgramState& state) {
  KernelRun run;
  // Points the kernel never writes, as after a stop, keep the state's earlier values.
  run.field = state.ScreenField;
  const PointsSummed told = [&run](int column, int first_row, int last_row) {
    // Point k (from 0) of the order is (k / 100 + 1, k % 100 + 1).
    const int next = run.points_summed;
    // With 250 points told, the next call must begin at column 3, row 51.
    EXPECT_EQ(column, next / state::kScreenSize + 1) << "a column out of order";
    EXPECT_EQ(first_row, next % state::kScreenSize + 1) << "a point skipped or told twice";
    EXPECT_GE(last_row, first_row);
    EXPECT_LE(last_row, state::kScreenSize);
    run.points_summed += last_row - first_row + 1;
  };
  // Other exception types pass through to the caller.
  try {
    kernel(SetupOf(state), run.field, told);
  } catch (const platform::RunError& error) {
    run.stop = error;
  }
  return run;
}

std::string Describe(const std::optional<platform::RunError>& stop) {
  if (!stop) return "no stop";
  return platform::FormatRunErrorReport(*stop);
}

}  // namespace field::fixture
