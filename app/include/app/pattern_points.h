// Where the observation screen's points show on the framebuffer: the
// progress dots of the field and the blocks of the intensity pattern.
#pragma once

#include "field/intensity_levels.h"
#include "platform/graphics/graphics.h"

namespace app {

// Screen point (i, j) shows at pixel (2i + 300, 2j + 50), its 2 by 2 block
// of the pattern from there to the right and down.
constexpr int PointX(int i) {
  return 2 * i + 300;
}
constexpr int PointY(int j) {
  return 2 * j + 50;
}
static_assert(PointX(2) - PointX(1) == field::kBlockSide &&
              PointY(2) - PointY(1) == field::kBlockSide);

// The progress dot a finished point leaves until the pattern replaces it.
inline constexpr int kDotColour = platform::kLightGreen;

}  // namespace app
