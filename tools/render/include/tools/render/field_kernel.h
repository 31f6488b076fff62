// The field summed by the kernel the command line chose, for the main run
// and for the runs a figure adds.
#pragma once

#include "field/compute_field.h"
#include "state/program_state.h"
#include "tools/render/command_line.h"

namespace tools::render {

// The fast kernel on every worker, or the literal one; points_summed (may
// be empty) is told the points as they are summed.
void ComputeFieldWith(Kernel kernel, const field::FieldSetup& setup, state::FieldGrid& field,
                      const field::PointsSummed& points_summed = {});

}  // namespace tools::render
