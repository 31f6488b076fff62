// The wave sum exactly as written: for every term D*D and 2*pi/lambda afresh,
// two nested roots, the quotient before the product.
#include <cstdint>

#include "at_step.h"
#include "field/compute_field.h"
#include "field/wave_geometry.h"
#include "state/step_address.h"

namespace field {

using platform::Real6;

void ComputeFieldReference(const FieldSetup& setup, state::FieldGrid& field,
                           const PointsSummed& points_summed) {
  namespace step = state::step;
  // The counters i, j, a, b and the reals r and s of the algorithm.
  Real6 path_length;
  Real6 wave_term;
  for (std::int16_t i = 1; i <= state::kScreenSize; ++i) {
    for (std::int16_t j = 1; j <= state::kScreenSize; ++j) {
      Real6& sum = field(i, j);
      sum = Real6();
      for (std::int16_t a = 1; a <= state::kApertureSize; ++a) {
        for (std::int16_t b = 1; b <= state::kApertureSize; ++b) {
          if (setup.aperture(a, b) != 1) continue;
          // Sums, not differences: the field's centre of symmetry is at
          // screen column and row 29.5.
          const auto dx = static_cast<std::int16_t>(Offset(i, a));
          const auto dx_squared = static_cast<std::int16_t>(dx * dx);
          const Real6 distance_squared =
              AtStep(step::kDistanceSquared, [&] { return setup.distance * setup.distance; });
          const Real6 first_sum = AtStep(
              step::kFirstRootSum, [&] { return distance_squared + Real6::FromInt(dx_squared); });
          path_length = AtStep(step::kFirstRoot, [&] { return Sqrt(first_sum); });
          const auto dy = static_cast<std::int16_t>(Offset(j, b));
          const auto dy_squared = static_cast<std::int16_t>(dy * dy);
          const Real6 path_squared =
              AtStep(step::kPathSquared, [&] { return path_length * path_length; });
          const Real6 second_sum = AtStep(
              step::kSecondRootSum, [&] { return path_squared + Real6::FromInt(dy_squared); });
          path_length = AtStep(step::kSecondRoot, [&] { return Sqrt(second_sum); });
          const Real6 wave_number =
              AtStep(step::kWaveNumber, [&] { return platform::kTwoPi / setup.wavelength; });
          const Real6 phase = AtStep(step::kPhase, [&] { return wave_number * path_length; });
          wave_term = AtStep(step::kSine, [&] { return Sin(phase); });
          sum = AtStep(step::kAddTerm, [&] { return sum + wave_term; });
        }
      }
      // Summed: told before it is squared.
      if (points_summed) points_summed(i, j, j);
      sum = AtStep(step::kSquareSum, [&] { return sum * sum; });
    }
  }
}

}  // namespace field
