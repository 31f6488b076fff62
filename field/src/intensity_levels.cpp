#include "field/intensity_levels.h"

#include <algorithm>

#include "at_step.h"
#include "state/step_address.h"

namespace field {

namespace {

using platform::Real6;
using platform::real6::FromMagnitudeKey;
using platform::real6::MagnitudeKey;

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

std::size_t BandOfLevel(int level) {
  std::size_t band = 0;
  for (const int threshold : kGreyLevelThresholds) band += level > threshold ? 1 : 0;
  return band;
}

GreyBands::GreyBands(std::int16_t open_cell_count) : open_cell_count_(open_cell_count) {
  // No cells: every point through the level, which stops at the first.
  if (open_cell_count <= 0) return;
  const Real6 cap = Real6::FromInt(open_cell_count) * Real6::FromInt(open_cell_count);
  cap_key_ = MagnitudeKey(cap);
  for (std::size_t k = 0; k < kGreyLevelThresholds.size(); ++k) {
    least_above_[k] = LeastKeyAbove(kGreyLevelThresholds[k]);
  }
  usable_ = true;
}

std::int16_t GreyBands::Level(std::uint64_t key) const {
  return IntensityLevelOf(FromMagnitudeKey(key), open_cell_count_);
}

// The least field from 0 to n*n whose level exceeds `threshold`; past
// n*n when there is none. Looked for from where the level's formula puts
// it, (threshold + 1/2) n*n / 100: its roundings move the answer by a few
// steps, which steps doubling from there bracket and a bisection settles.
std::uint64_t GreyBands::LeastKeyAbove(int threshold) const {
  if (Level(cap_key_) <= threshold) return cap_key_ + 1;
  std::uint64_t at_most = 0;       // level 0
  std::uint64_t above = cap_key_;  // level above the threshold
  const double cells = open_cell_count_;
  const std::uint64_t guess = std::min(
      cap_key_, MagnitudeKey(Real6::FromExactDouble((threshold + 0.5) * cells * cells / 100)));
  if (Level(guess) > threshold) {
    above = guess;
    for (std::uint64_t step = 1; step < above - at_most; step *= 2) {
      const std::uint64_t lower = above - step;
      if (Level(lower) <= threshold) {
        at_most = lower;
        break;
      }
      above = lower;
    }
  } else {
    at_most = guess;
    for (std::uint64_t step = 1; step < above - at_most; step *= 2) {
      const std::uint64_t higher = at_most + step;
      if (Level(higher) > threshold) {
        above = higher;
        break;
      }
      at_most = higher;
    }
  }
  while (above - at_most > 1) {
    const std::uint64_t middle = at_most + (above - at_most) / 2;
    (Level(middle) > threshold ? above : at_most) = middle;
  }
  return above;
}

}  // namespace field
