// How a point of the observation screen meets a cell of the aperture: the
// wave geometry every sum over the screen shares.
#pragma once

#include "state/program_state.h"

namespace field {

// The offset between a screen point and an aperture cell along one axis is
// point + cell + kCellOffset. It is the simulator's wave geometry, not a
// slip to tidy: the sum (not the difference) less 40 keeps every offset
// between -38 and 80, inside 16 bits, and makes an aperture symmetric under
// a <-> 21 - a give a field symmetric between screen columns 29 and 30;
// every value of the field, held bit for bit by the tests, depends on it.
inline constexpr int kCellOffset = -40;
constexpr int Offset(int point, int cell) {
  return point + cell + kCellOffset;
}

// So the optical axis, facing the aperture's centre (a = 10.5), meets the
// screen at this point along either axis.
inline constexpr double kOpticalAxisPoint = -kCellOffset - (state::kApertureSize + 1) / 2.0;

}  // namespace field
