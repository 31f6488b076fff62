// Shared pieces of the field and picture tests: a screen that shows nothing,
// barriers, parameters, and a run of a kernel that keeps its stop.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "platform/framebuffer/framebuffer.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"
#include "state/program_state.h"

namespace field::fixture {

// Starts the graphics on the headless display (once per process) and clears
// the screen to colour 0.
void ClearHeadlessFramebuffer();
const platform::Framebuffer& CurrentFramebuffer();

platform::Real6 Number(const char* text);

state::ProgramState StateWith(std::initializer_list<std::pair<int, int>> open_cells,
                              platform::Real6 wavelength, platform::Real6 distance);
state::ProgramState AllOpen(platform::Real6 wavelength, platform::Real6 distance);

// What a kernel left: the field, the stop it raised and the screen.
struct KernelRun {
  state::FieldGrid field;
  std::optional<platform::RunError> stop;
  platform::Framebuffer screen;
};

using Kernel = std::function<void(state::ProgramState&)>;
KernelRun RunKernel(const Kernel& kernel, state::ProgramState state);
// The two kernels with their defaults.
void Shipping(state::ProgramState& state);
void Reference(state::ProgramState& state);

std::string Describe(const std::optional<platform::RunError>& stop);

// The dots a finished point leaves: (2i + 300, 2j + 50) in colour 10.
int CountDots(const platform::Framebuffer& framebuffer);

}  // namespace field::fixture
