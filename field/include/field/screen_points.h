// Where the observation screen's points show, and how a point meets a
// barrier cell: the facts every pass over the screen shares.
#pragma once

#include "platform/graphics/graphics.h"
#include "state/program_state.h"

namespace field {

// Screen point (i, j) shows at pixel (2i + 300, 2j + 50), its 2 by 2 block
// of the picture from there to the right and down.
constexpr int PointX(int i) {
  return 2 * i + 300;
}
constexpr int PointY(int j) {
  return 2 * j + 50;
}

// The offset between a screen point and a barrier cell along one axis is
// point + cell + kCellOffset. It is the simulator's wave geometry, not a
// slip to tidy: the sum (not the difference) less 40 keeps every offset
// between -38 and 80, inside 16 bits, and makes a barrier symmetric under
// a <-> 21 - a give a picture symmetric between screen columns 29 and 30;
// every value of the field, held bit for bit by the tests, depends on it.
inline constexpr int kCellOffset = -40;
// So the optical axis, facing the barrier's centre (a = 10.5), meets the
// screen at this point along either axis.
inline constexpr double kOpticalAxisPoint = -kCellOffset - (state::kApertureSize + 1) / 2.0;
constexpr int Offset(int point, int cell) {
  return point + cell + kCellOffset;
}

// The progress dot a finished point leaves until the picture replaces it.
inline constexpr int kDotColour = platform::kLightGreen;

}  // namespace field
