#include "field_terms.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "state/step_address.h"

namespace field {

namespace {

using platform::Real6;

using Outcome = TermOutcome;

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

void FieldTerms::Prepare(Real6 distance, Real6 wavelength) {
  namespace step = state::step;
  distance_squared_ = Evaluate(step::kDistanceSquared, [&] { return distance * distance; });
  wave_number_ = Evaluate(step::kWaveNumber, [&] { return platform::kTwoPi / wavelength; });
  any_stop_.store(false, std::memory_order_relaxed);
}

void FieldTerms::ComputeMagnitude(int dx_magnitude, MagnitudeTerms& terms) const {
  namespace step = state::step;
  const Outcome sum = Then(distance_squared_, step::kFirstRootSum,
                           [&](Real6 dd) { return dd + Squared(dx_magnitude); });
  const Outcome r = Then(sum, step::kFirstRoot, [](Real6 x) { return Sqrt(x); });
  const Outcome path_squared = Then(r, step::kPathSquared, [](Real6 x) { return x * x; });
  std::array<double, kMagnitudes>& values = terms.values;
  std::array<KeptStop, kMagnitudes>& stops = terms.stops;
  bool any_stop = false;
  for (int dy_magnitude = 0; dy_magnitude < kMagnitudes; ++dy_magnitude) {
    const auto at = static_cast<std::size_t>(dy_magnitude);
    if (!path_squared.stop && !wave_number_.stop) {
      // The usual case, the same operations without keeping each step's
      // outcome: a stop on the way is found again step by step below.
      try {
        values[at] =
            Sin(wave_number_.value * Sqrt(path_squared.value + Squared(dy_magnitude))).ToDouble();
        stops[at] = {};
        continue;
      } catch (const platform::RunError&) {
      }
    }
    const Outcome second_sum = Then(path_squared, step::kSecondRootSum,
                                    [&](Real6 x) { return x + Squared(dy_magnitude); });
    const Outcome path = Then(second_sum, step::kSecondRoot, [](Real6 x) { return Sqrt(x); });
    // 2*pi/lambda comes after the roots in the literal order.
    Outcome phase;
    if (path.stop) {
      phase = path;
    } else if (wave_number_.stop) {
      phase = wave_number_;
    } else {
      phase = Evaluate(step::kPhase, [&] { return wave_number_.value * path.value; });
    }
    const Outcome term = Then(phase, step::kSine, [](Real6 x) { return Sin(x); });
    any_stop = any_stop || term.stop.has_value();
    stops[at] = {term.stop.has_value(), term.stop.value_or(TermStop{})};
    values[at] = term.value.ToDouble();
  }
  terms.any_stop = any_stop;
}

void FieldTerms::WriteMagnitude(int dx_magnitude, const MagnitudeTerms& terms) {
  const std::array<double, kMagnitudes>& values = terms.values;
  const auto m = static_cast<std::size_t>(dx_magnitude);
  if (terms.any_stop) {
    std::copy(terms.stops.begin(), terms.stops.end(),
              stops_.begin() + static_cast<std::ptrdiff_t>(m * kStopRowLength));
  }
  magnitude_stops_[m] = terms.any_stop;
  // The row of dy = kLowestOffset..kHighestOffset: the same term for either
  // sign of dy, and the same row for either sign of dx.
  std::array<double, kRowLength> row{};
  for (int dy = kLowestOffset; dy <= kHighestOffset; ++dy) {
    row[static_cast<std::size_t>(dy - kLowestOffset)] =
        values[static_cast<std::size_t>(dy < 0 ? -dy : dy)];
  }
  const auto write_row = [&](int dx) {
    std::copy(row.begin(), row.end(),
              values_.begin() + static_cast<std::ptrdiff_t>(Index(dx, kLowestOffset)));
  };
  write_row(dx_magnitude);
  if (dx_magnitude != 0 && -dx_magnitude >= kLowestOffset) write_row(-dx_magnitude);
  if (terms.any_stop) any_stop_.store(true, std::memory_order_relaxed);
}

}  // namespace field
