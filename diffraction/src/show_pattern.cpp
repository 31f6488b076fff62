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
      platform::PutPixel(x, y, kBlack);  // removes the progress dot

      // Independent tests, not alternatives: a bright block is painted over
      // by every lower test first, the last test passed decides.
      if (state.IntensityLevel > 20) {
        platform::PutPixel(x, y, kDarkGrey);
        platform::PutPixel(x + 1, y + 1, kDarkGrey);
      }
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
      for (const auto& block : kFullBlocks) {
        if (state.IntensityLevel > block.threshold) {
          platform::PutPixel(x, y, block.colours.top_left);
          platform::PutPixel(x, y + 1, block.colours.bottom_left);
          platform::PutPixel(x + 1, y, block.colours.top_right);
          platform::PutPixel(x + 1, y + 1, block.colours.bottom_right);
        }
      }
    }
  }
}

}  // namespace diffraction
