// A barrier as the keys that type it into the editor: one key per cell in
// the editor's order (column by column from the left, each from the top),
// a space for an open cell, '#' for an opaque one (any key but the space
// closes a cell). The batch renderer and the page type barriers this way.
#pragma once

#include <string>

#include "state/program_state.h"

namespace barriers {

inline constexpr char kOpenCellKey = ' ';
inline constexpr char kOpaqueCellKey = '#';

// Where cell (a, b) comes in the keys, from 0: a column's 20 cells follow
// one another.
constexpr int CellKeyIndex(int a, int b) {
  return (a - 1) * state::kApertureSize + (b - 1);
}

// The 400 keys of `barrier`.
std::string CellKeys(const state::ApertureGrid& barrier);

}  // namespace barriers
