/*
 * Writes a barrier as one string of kApertureSize squared keys; a cell holding any value but 1
 * keeps its initial opaque key.
 */
#include "barriers/cell_keys.h"

namespace barriers {

std::string CellKeys(const state::ApertureGrid& barrier) {
  std::string keys(state::kApertureSize * state::kApertureSize, kOpaqueCellKey);
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) == 1) keys[static_cast<std::size_t>(CellKeyIndex(a, b))] = kOpenCellKey;
    }
  }
  return keys;
}

}  // namespace barriers
