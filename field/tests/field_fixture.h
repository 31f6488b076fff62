// Shared pieces of the field tests: apertures, parameters, and a run of a
// kernel that keeps its stop and the points it told summed.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "field/compute_field.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"
#include "state/program_state.h"

namespace field::fixture {

platform::Real6 Number(const char* text);

state::ProgramState StateWith(std::initializer_list<std::pair<int, int>> open_cells,
                              platform::Real6 wavelength, platform::Real6 distance);
state::ProgramState AllOpen(platform::Real6 wavelength, platform::Real6 distance);

// What the sum of a state reads.
FieldSetup SetupOf(const state::ProgramState& state);

// What a kernel left: the field, the stop it raised and the points it told
// summed, in point order (each told point is checked to follow the last).
struct KernelRun {
  state::FieldGrid field;
  std::optional<platform::RunError> stop;
  int points_summed = 0;
};

using Kernel =
    std::function<void(const FieldSetup&, state::FieldGrid&, const PointsSummed& points_summed)>;
// The field of the state's aperture and numbers, over its ScreenField.
KernelRun RunKernel(const Kernel& kernel, const state::ProgramState& state);
// The two kernels with their defaults.
void Shipping(const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed);
void Reference(const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed);

std::string Describe(const std::optional<platform::RunError>& stop);

}  // namespace field::fixture
