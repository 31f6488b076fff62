// The figures of diffraction-render: the runs a figure needs beyond the main
// one, and the figure drawn from their values.
#pragma once

#include <string>
#include <vector>

#include "state/program_state.h"
#include "tools/render/command_line.h"
#include "tools/render/figure_options.h"

namespace tools::render {

// A finished run and what the figure calls it.
struct FigureRun {
  std::string name;     // what the figure calls the barrier
  std::string caption;  // a sweep panel's label
  const state::ProgramState* state = nullptr;
};

// The instant field of a state whose barrier, wavelength and distance are
// set, as the program computes it, and the open cells counted; no graphics
// are needed. Stops as the program does: RunError 200 or 205 from the sum, and 200 for a barrier
// without an open cell unless `allow_closed` (a sheet of presets shows one).
void ComputeInstantField(state::ProgramState& state, Kernel kernel, bool allow_closed);

// The figure's title values: as typed for single and compare figures.
struct FigureTitle {
  std::string wavelength;  // empty when a sweep varies it
  std::string distance;
};

// The figure's file contents.
std::string DrawFigureOf(const FigureOptions& options, const std::vector<FigureRun>& runs,
                         const FigureTitle& title);

}  // namespace tools::render
