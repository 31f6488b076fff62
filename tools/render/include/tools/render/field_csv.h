// The values of a finished run as text.
#pragma once

#include <string>

#include "platform/real6/real6.h"
#include "state/program_state.h"

namespace tools::render {

// "i,j,field,level,real6", then one row per screen point, i outer, j inner:
// the value to 12 significant digits, its intensity level, and its six bytes
// in storage order as 12 lower-case hexadecimal digits. Needs at least one
// open cell (the level divides by their number).
std::string FieldCsv(const state::ProgramState& state);

// One line: the open cells, the largest value and its first point in the
// run's order, the largest level.
std::string SummaryLine(const state::ProgramState& state);

}  // namespace tools::render
