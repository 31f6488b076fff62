#include "diffraction/show_pattern.h"

#include <cstdint>

#include "at_step.h"
#include "diffraction/screen_points.h"
#include "platform/graphics.h"
#include "state/step_address.h"

namespace diffraction {

namespace {

using platform::Real6;

using platform::kBlack;
using platform::kDarkGrey;
using platform::kLightGrey;
using platform::kWhite;

// The colours of one 2x2 block, in the order the pixels are set.
struct BlockColours {
  int top_left;
  int bottom_left;
  int top_right;
  int bottom_right;
};

// The full blocks by the lowest level above which each is drawn.
constexpr struct {
  int threshold;
  BlockColours colours;
} kFullBlocks[] = {
    {35, {kDarkGrey, kDarkGrey, kDarkGrey, kDarkGrey}},
    {45, {kLightGrey, kDarkGrey, kDarkGrey, kLightGrey}},
    {60, {kLightGrey, kLightGrey, kLightGrey, kLightGrey}},
    {75, {kWhite, kLightGrey, kLightGrey, kWhite}},
    {90, {kWhite, kWhite, kWhite, kWhite}},
};

}  // namespace

std::int16_t IntensityLevelOf(Real6 field, std::int16_t open_cell_count) {
  namespace step = state::step;
  // Two divisions by n, each rounded by itself, not one by n*n.
  Real6 level = AtStep(step::kScaleToPercent, [&] { return field * Real6::FromInt(100); });
  level = AtStep(step::kFirstDivision, [&] { return level / Real6::FromInt(open_cell_count); });
  level = AtStep(step::kSecondDivision, [&] { return level / Real6::FromInt(open_cell_count); });
  // Between 0 and 100 (the excess rounding can add never reaches a half).
  return static_cast<std::int16_t>(AtStep(step::kRoundLevel, [&] { return Round(level); }));
}

void ShowPattern(state::ProgramState& state) {
  for (state.ScreenColumn = 1; state.ScreenColumn <= state::kScreenSize; ++state.ScreenColumn) {
    for (state.ScreenRow = 1; state.ScreenRow <= state::kScreenSize; ++state.ScreenRow) {
      state.IntensityLevel = IntensityLevelOf(
          state.ScreenField(state.ScreenColumn, state.ScreenRow), state.OpenCellCount);

      const int x = PointX(state.ScreenColumn);
      const int y = PointY(state.ScreenRow);
      state.PixelX = static_cast<std::int16_t>(x);
      state.PixelY = static_cast<std::int16_t>(y);
      // Independent tests, not alternatives: a bright block is painted over
      // by every lower test first, the last test passed decides. Each pixel
      // is set once, to the colour it ends with.
      const BlockColours* last_full = nullptr;
      for (const auto& block : kFullBlocks) {
        if (state.IntensityLevel > block.threshold) last_full = &block.colours;
      }
      if (last_full != nullptr) {
        platform::PutBlock(x, y, last_full->top_left, last_full->bottom_left, last_full->top_right,
                           last_full->bottom_right);
      } else if (state.IntensityLevel > 20) {
        platform::PutPixel(x, y, kDarkGrey);  // over the progress dot
        platform::PutPixel(x + 1, y + 1, kDarkGrey);
      } else {
        platform::PutPixel(x, y, kBlack);  // removes the progress dot
      }
    }
  }
}

}  // namespace diffraction
