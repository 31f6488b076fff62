// The intensity picture: each screen point as a 2x2 block in seven dithered
// grey levels, by its percentage of the largest possible value.
#pragma once

#include "app/program_state.h"

namespace diffraction {

void ShowPattern(app::ProgramState& state);

}  // namespace diffraction
