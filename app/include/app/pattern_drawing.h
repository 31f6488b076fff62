// What the field's two phases show on the framebuffer: a light-green
// progress dot on each point as it is summed, then the intensity pattern,
// each point a 2x2 block in seven dithered grey levels by its percentage of
// the largest possible value.
#pragma once

#include "state/program_state.h"

namespace app {

// The dots of rows first_row..last_row of screen column `column`, as one
// drawing operation (the field's PointsSummed). Graphics that did not start
// stop here.
void DrawProgressDots(int column, int first_row, int last_row);

// Replaces each progress dot by the block of its point's level. With no open
// cell the first point divides by zero (RunError 200) before any pixel is
// set; a stop at a later point leaves the blocks before it drawn, and the
// state's point, pixel and level those of the point it stopped at.
void ShowPattern(state::ProgramState& state);

}  // namespace app
