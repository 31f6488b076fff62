#include "field_terms.h"

#include <cstdlib>
#include <optional>
#include <vector>

#include "app/step_address.h"

namespace diffraction {

namespace {

using platform::Real6;

// A value, or the stop met on the way to it.
struct Outcome {
  Real6 value{};
  std::optional<TermStop> stop;
};

template <typename Operation>
Outcome Evaluate(platform::StepAddress where, Operation&& operation) {
  try {
    return {operation(), std::nullopt};
  } catch (const platform::RunError& error) {
    return {Real6(), TermStop{error.code(), where}};
  }
}

// Each step of a term runs only when the steps before it succeeded, so the
// stop kept is the first the literal algorithm meets.
template <typename Operation>
Outcome Then(const Outcome& before, platform::StepAddress where, Operation&& operation) {
  if (before.stop) return before;
  return Evaluate(where, [&] { return operation(before.value); });
}

Real6 Squared(int offset) {
  // dx*dx in 16-bit integers, exact: at most 80*80.
  const auto narrow = static_cast<std::int16_t>(offset);
  return Real6::FromInt(static_cast<std::int16_t>(narrow * narrow));
}

}  // namespace

void FieldTerms::Compute(Real6 distance, Real6 wavelength) {
  namespace step = app::step;
  // D*D and 2*pi/lambda are the same for every term; the literal algorithm
  // meets their stops at its first term, which the table records everywhere.
  const Outcome distance_squared =
      Evaluate(step::kDistanceSquared, [&] { return distance * distance; });
  const Outcome wave_number =
      Evaluate(step::kWaveNumber, [&] { return platform::kTwoPi / wavelength; });

  std::array<Outcome, kMagnitudes> first_root;
  for (int m = 0; m < kMagnitudes; ++m) {
    const Outcome sum =
        Then(distance_squared, step::kFirstRootSum, [&](Real6 dd) { return dd + Squared(m); });
    first_root[static_cast<std::size_t>(m)] =
        Then(sum, step::kFirstRoot, [](Real6 x) { return Sqrt(x); });
  }

  std::vector<Outcome> terms(kMagnitudes * kMagnitudes);
  for (int mx = 0; mx < kMagnitudes; ++mx) {
    for (int my = 0; my < kMagnitudes; ++my) {
      const Outcome& r = first_root[static_cast<std::size_t>(mx)];
      const Outcome path_squared = Then(r, step::kPathSquared, [](Real6 x) { return x * x; });
      const Outcome second_sum =
          Then(path_squared, step::kSecondRootSum, [&](Real6 x) { return x + Squared(my); });
      const Outcome path = Then(second_sum, step::kSecondRoot, [](Real6 x) { return Sqrt(x); });
      Outcome phase;
      if (path.stop) {
        phase = path;
      } else if (wave_number.stop) {
        phase = wave_number;
      } else {
        phase = Evaluate(step::kPhase, [&] { return wave_number.value * path.value; });
      }
      terms[static_cast<std::size_t>(mx * kMagnitudes + my)] =
          Then(phase, step::kSine, [](Real6 x) { return Sin(x); });
    }
  }

  any_stop_ = false;
  for (int dx = kLowestOffset; dx <= kHighestOffset; ++dx) {
    for (int dy = kLowestOffset; dy <= kHighestOffset; ++dy) {
      const Outcome& term =
          terms[static_cast<std::size_t>(std::abs(dx) * kMagnitudes + std::abs(dy))];
      const std::size_t index = Index(dx, dy);
      values_[index] = term.value;
      entries_[index].fast = FastSum::Prepare(term.value);
      entries_[index].stops = term.stop.has_value();
      stops_[index] = term.stop.value_or(TermStop{});
      any_stop_ = any_stop_ || term.stop.has_value();
    }
  }
}

}  // namespace diffraction
