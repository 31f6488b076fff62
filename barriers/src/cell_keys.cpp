#include "barriers/cell_keys.h"

namespace barriers {

std::string CellKeys(const state::ApertureGrid& barrier) {
  std::string keys;
  keys.reserve(state::kBarrierSize * state::kBarrierSize);
  for (int a = 1; a <= state::kBarrierSize; ++a) {
    for (int b = 1; b <= state::kBarrierSize; ++b) {
      keys += barrier(a, b) == 1 ? kOpenCellKey : kOpaqueCellKey;
    }
  }
  return keys;
}

}  // namespace barriers
