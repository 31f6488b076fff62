// The intensity picture: each screen point as a 2x2 block in seven dithered
// grey levels, by its percentage of the largest possible value.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "platform/real6/real6.h"
#include "state/program_state.h"

namespace field {

// The levels that part the picture's seven grey bands: a point is drawn in
// the band above the highest of them its level exceeds, black when it
// exceeds none. Band k (1..6) lies above kGreyLevelThresholds[k - 1].
inline constexpr std::array<int, 6> kGreyLevelThresholds = {20, 35, 45, 60, 75, 90};
inline constexpr std::size_t kGreyBands = kGreyLevelThresholds.size() + 1;

// Replaces each progress dot by the block of its point's level. With no open
// cell the first point divides by zero (RunError 200) before any pixel is set.
void ShowPattern(state::ProgramState& state);

// The level of one point: field * 100, then / n, then / n again, each rounded
// by itself, rounded to a whole number with halves upwards. Stops as the
// picture does (n = 0: RunError 200 at the first division).
std::int16_t IntensityLevelOf(platform::Real6 field, std::int16_t open_cell_count);

}  // namespace field
