/*
 * Walks the grid with columns outside and rows inside, so cell (a, b) becomes key (a - 1) * 20 +
 * (b - 1).
 */
#include "barriers/cell_keys.h"

namespace barriers {

std::string CellKeys(const state::ApertureGrid& barrier) {
  std::string keys;
  keys.reserve(state::kApertureSize * state::kApertureSize);
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      keys += barrier(a, b) == 1 ? kOpenCellKey : kOpaqueCellKey;
    }
  }
  return keys;
}

}  // namespace barriers
