// The summary of a finished run as text (the CSV of its values is the field
// module's FieldCsv).
#pragma once

#include <string>

#include "state/program_state.h"

namespace tools::render {

// One line: the open cells, the largest value and its first point in the
// run's order, the largest level.
std::string SummaryLine(const state::ProgramState& state);

}  // namespace tools::render
