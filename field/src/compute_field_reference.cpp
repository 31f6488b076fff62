// The wave sum exactly as written: for every term D*D and 2*pi/lambda afresh,
// two nested roots, the quotient before the product.
#include <cstdint>

#include "at_step.h"
#include "field/compute_field.h"
#include "field/screen_points.h"
#include "platform/graphics/graphics.h"
#include "state/step_address.h"

namespace field {

using platform::Real6;

// Sums, for each screen point, the sine wave that reaches it from each open barrier cell, one term
// at a time, and leaves the squared sum in the state's screen field. The loop counters, path
// length and wave term live in the state itself, so a stop leaves them as they stood at the
// failing step. AtStep gives a stop without an address the address of its operation.
void ComputeFieldReference(state::ProgramState& state) {
  ComputeFieldReference(state, {});
}

void ComputeFieldReference(state::ProgramState& state, const ColumnDrawn& column_drawn) {
  namespace step = state::step;
  for (state.ScreenColumn = 1; state.ScreenColumn <= state::kScreenSize; ++state.ScreenColumn) {
    for (state.ScreenRow = 1; state.ScreenRow <= state::kScreenSize; ++state.ScreenRow) {
      Real6& sum = state.ScreenField(state.ScreenColumn, state.ScreenRow);
      // The sum is a reference into the screen field, so a stop midway leaves the partial sum
      // there, not yet squared.
      sum = Real6();
      for (state.ApertureColumn = 1; state.ApertureColumn <= state::kApertureSize;
           ++state.ApertureColumn) {
        for (state.ApertureRow = 1; state.ApertureRow <= state::kApertureSize;
             ++state.ApertureRow) {
          if (state.ApertureMask(state.ApertureColumn, state.ApertureRow) != 1) continue;
          // Sums, not differences: the picture's centre of symmetry is at
          // screen column and row 29.5.
          const auto dx =
              static_cast<std::int16_t>(Offset(state.ScreenColumn, state.ApertureColumn));
          // Offsets run from 1 + 1 - 40 = -38 to 80, so the square is at most 6400 and the
          // narrowing loses nothing.
          const auto dx_squared = static_cast<std::int16_t>(dx * dx);
          const Real6 distance_squared = AtStep(
              step::kDistanceSquared, [&] { return state.ScreenDistance * state.ScreenDistance; });
          const Real6 first_sum = AtStep(
              step::kFirstRootSum, [&] { return distance_squared + Real6::FromInt(dx_squared); });
          // Holds only the root over D and dx for now; it is squared again below, and the second
          // root overwrites it with the full path.
          state.PathLength = AtStep(step::kFirstRoot, [&] { return Sqrt(first_sum); });
          const auto dy = static_cast<std::int16_t>(Offset(state.ScreenRow, state.ApertureRow));
          const auto dy_squared = static_cast<std::int16_t>(dy * dy);
          const Real6 path_squared =
              AtStep(step::kPathSquared, [&] { return state.PathLength * state.PathLength; });
          const Real6 second_sum = AtStep(
              step::kSecondRootSum, [&] { return path_squared + Real6::FromInt(dy_squared); });
          state.PathLength = AtStep(step::kSecondRoot, [&] { return Sqrt(second_sum); });
          // Divided inside the cell loop, so a mask with no open cell never divides by the
          // wavelength.
          const Real6 wave_number =
              AtStep(step::kWaveNumber, [&] { return platform::kTwoPi / state.Wavelength; });
          const Real6 phase = AtStep(step::kPhase, [&] { return wave_number * state.PathLength; });
          state.WaveTerm = AtStep(step::kSine, [&] { return Sin(phase); });
          sum = AtStep(step::kAddTerm, [&] { return sum + state.WaveTerm; });
        }
      }
      state.PixelX = static_cast<std::int16_t>(PointX(state.ScreenColumn));
      state.PixelY = static_cast<std::int16_t>(PointY(state.ScreenRow));
      platform::PutPixel(state.PixelX, state.PixelY, kDotColour);
      // Squared only after the dot is set, so a stop here still leaves this point's dot.
      sum = AtStep(step::kSquareSum, [&] { return sum * sum; });
    }
    if (column_drawn) column_drawn(state.ScreenColumn);
  }
}

}  // namespace field
