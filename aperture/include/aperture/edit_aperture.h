// The barrier editor: 400 keys, one per cell, column by column from the left,
// each column from the top down. The space opens a cell, any other key closes it.
#pragma once

#include "state/program_state.h"

namespace aperture {

// Fills state.ApertureMask and counts the open cells in state.OpenCellCount
// (0 on entry), drawing each cell as it is decided.
void EditAperture(state::ProgramState& state);

}  // namespace aperture
