// The field summed by the kernel the command line chose, for the main run
// and for the runs a figure adds.
#pragma once

#include "field/compute_field.h"
#include "state/program_state.h"
#include "tools/render/command_line.h"

namespace tools::render {

// The fast kernel on every worker, or the literal one; column_drawn (may be
// empty) is told each column as it is drawn.
void ComputeFieldWith(Kernel kernel, state::ProgramState& state,
                      const field::ColumnDrawn& column_drawn = {});

}  // namespace tools::render
