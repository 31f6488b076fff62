// The intensity pattern's values: each screen point's level, its percentage
// of the largest possible field, and the grey band the level falls in, with
// what that band makes of the point's 2 by 2 block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/graphics/graphics.h"
#include "platform/real6/real6.h"
#include "platform/real6/real6_unpacked.h"
#include "state/program_state.h"

namespace field {

// Each point shows as a block of kBlockSide by kBlockSide pixels; the
// pattern, the blocks side by side in the points' places, is kPatternSide
// pixels square.
inline constexpr int kBlockSide = 2;
inline constexpr int kPatternSide = kBlockSide * state::kScreenSize;

// The levels that part the pattern's seven grey bands: a point is drawn in
// the band above the highest of them its level exceeds, black when it
// exceeds none. Band k (1..6) lies above kGreyLevelThresholds[k - 1].
inline constexpr std::array<int, 6> kGreyLevelThresholds = {20, 35, 45, 60, 75, 90};
inline constexpr std::size_t kGreyBands = kGreyLevelThresholds.size() + 1;

// What a band makes of its point's block: the colours of the top-left,
// bottom-left, top-right and bottom-right pixels, kKeepColour where a pixel
// keeps its own. The two lowest bands set the dot's pixel (black or dark
// grey) and band 1 the bottom-right one too; the others the whole block.
inline constexpr int kKeepColour = -1;
using BandBlock = std::array<int, 4>;
inline constexpr std::array<BandBlock, kGreyBands> kBandBlocks = {{
    {platform::kBlack, kKeepColour, kKeepColour, kKeepColour},
    {platform::kDarkGrey, kKeepColour, kKeepColour, platform::kDarkGrey},
    {platform::kDarkGrey, platform::kDarkGrey, platform::kDarkGrey, platform::kDarkGrey},
    {platform::kLightGrey, platform::kDarkGrey, platform::kDarkGrey, platform::kLightGrey},
    {platform::kLightGrey, platform::kLightGrey, platform::kLightGrey, platform::kLightGrey},
    {platform::kWhite, platform::kLightGrey, platform::kLightGrey, platform::kWhite},
    {platform::kWhite, platform::kWhite, platform::kWhite, platform::kWhite},
}};

// The level of one point: field * 100, then / n, then / n again, each rounded
// by itself, rounded to a whole number with halves upwards. Stops as the
// pattern does (n = 0: RunError 200 at the first division).
std::int16_t IntensityLevelOf(platform::Real6 field, std::int16_t open_cell_count);

// The band of a level.
std::size_t BandOfLevel(int level);

// The bands of one number of open cells. The level only grows with the
// field (each of its steps is a rounded operation by a positive number), so
// each threshold is one field value, the least whose level exceeds it,
// found once by bisection with the level's own operations. Fields from 0 to
// n*n, all that a sum of n sines can square to, take their band from these;
// any other goes through the level itself, and meets its stops.
class GreyBands {
 public:
  explicit GreyBands(std::int16_t open_cell_count);

  // The band of the field, or nothing when the level itself must decide.
  std::optional<std::size_t> Band(platform::Real6 field) const {
    if (!usable_ || field.IsNegative()) return std::nullopt;
    const std::uint64_t key = platform::real6::MagnitudeKey(field);
    if (key > cap_key_) return std::nullopt;
    return CountAtOrAbove(key, std::make_index_sequence<kGreyLevelThresholds.size()>{});
  }

 private:
  // The thresholds at or below `key`, every comparison on its own: the
  // pattern's most frequent work, where a loop would chain them.
  template <std::size_t... k>
  std::size_t CountAtOrAbove(std::uint64_t key, std::index_sequence<k...>) const {
    return (std::size_t{key >= least_above_[k]} + ...);
  }

  std::int16_t Level(std::uint64_t key) const;
  std::uint64_t LeastKeyAbove(int threshold) const;

  std::int16_t open_cell_count_;
  bool usable_ = false;
  std::uint64_t cap_key_ = 0;
  std::array<std::uint64_t, kGreyLevelThresholds.size()> least_above_{};
};

}  // namespace field
