#include "field/show_pattern.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "at_step.h"
#include "field/screen_points.h"
#include "platform/graphics/graphics.h"
#include "platform/real6/real6_unpacked.h"
#include "state/step_address.h"

namespace field {

namespace {

using platform::Real6;

using platform::kBlack;
using platform::kDarkGrey;
using platform::kLightGrey;
using platform::kWhite;

// The colours of one 2x2 block: top-left, bottom-left, top-right, bottom-right.
using BlockColours = std::array<int, 4>;

// The blocks of the bands 2..6, drawn whole; band 1 sets two pixels and the
// lowest one only the dot's pixel, the other pixels keeping their colour.
constexpr std::array<BlockColours, kGreyBands> kBandBlocks = {{
    {},
    {},
    {kDarkGrey, kDarkGrey, kDarkGrey, kDarkGrey},
    {kLightGrey, kDarkGrey, kDarkGrey, kLightGrey},
    {kLightGrey, kLightGrey, kLightGrey, kLightGrey},
    {kWhite, kLightGrey, kLightGrey, kWhite},
    {kWhite, kWhite, kWhite, kWhite},
}};

void DrawBand(platform::Framebuffer& framebuffer, int x, int y, std::size_t band) {
  // Every point's block lies inside a screen the graphics start: its two
  // rows are written straight. Only a smaller framebuffer clips.
  if (x >= 0 && y >= 0 && x + 1 < framebuffer.width() && y + 1 < framebuffer.height()) {
    std::uint8_t* const top = framebuffer.Row(y) + x;
    std::uint8_t* const bottom = framebuffer.Row(y + 1) + x;
    if (band == 0) {
      top[0] = kBlack;  // removes the progress dot
    } else if (band == 1) {
      top[0] = kDarkGrey;  // over the progress dot
      bottom[1] = kDarkGrey;
    } else {
      const BlockColours& block = kBandBlocks[band];
      top[0] = platform::PaletteIndex(block[0]);
      bottom[0] = platform::PaletteIndex(block[1]);
      top[1] = platform::PaletteIndex(block[2]);
      bottom[1] = platform::PaletteIndex(block[3]);
    }
    return;
  }
  if (band == 0) {
    framebuffer.Set(x, y, kBlack);
  } else if (band == 1) {
    framebuffer.Set(x, y, kDarkGrey);
    framebuffer.Set(x + 1, y + 1, kDarkGrey);
  } else {
    const BlockColours& block = kBandBlocks[band];
    framebuffer.Set(x, y, platform::PaletteIndex(block[0]));
    framebuffer.Set(x, y + 1, platform::PaletteIndex(block[1]));
    framebuffer.Set(x + 1, y, platform::PaletteIndex(block[2]));
    framebuffer.Set(x + 1, y + 1, platform::PaletteIndex(block[3]));
  }
}

std::size_t BandOfLevel(int level) {
  std::size_t band = 0;
  for (const int threshold : kGreyLevelThresholds) band += level > threshold ? 1 : 0;
  return band;
}

// A Real6 of positive sign as an integer in the order of the values: the
// exponent byte above the 39 stored significand bits, 0 for the value 0.
constexpr int kSignificandBits = 39;
constexpr std::uint64_t kSignificandMask = (std::uint64_t{1} << kSignificandBits) - 1;

std::uint64_t OrderKey(Real6 x) {
  if (x.IsZero()) return 0;
  const std::uint64_t word = x.ToWord();
  return (word & 0xFF) << kSignificandBits | ((word >> 8) & kSignificandMask);
}

Real6 FromOrderKey(std::uint64_t key) {
  return Real6::FromWord((key >> kSignificandBits) | (key & kSignificandMask) << 8);
}

// The bands of one number of open cells. The level only grows with the
// field (each of its steps is a rounded operation by a positive number), so
// each threshold is one field value, the least whose level exceeds it,
// found once by bisection with the level's own operations. Fields from 0 to
// n*n, all that a sum of n sines can square to, take their band from these;
// any other goes through the level itself, and meets its stops.
class BandFinder {
 public:
  explicit BandFinder(std::int16_t open_cell_count) : open_cell_count_(open_cell_count) {
    // No cells: every point through the level, which stops at the first.
    if (open_cell_count <= 0) return;
    const Real6 cap = Real6::FromInt(open_cell_count) * Real6::FromInt(open_cell_count);
    cap_key_ = OrderKey(cap);
    for (std::size_t k = 0; k < kGreyLevelThresholds.size(); ++k) {
      least_above_[k] = LeastKeyAbove(kGreyLevelThresholds[k]);
    }
    usable_ = true;
  }

  // The band of the field, or nothing when the level itself must decide.
  std::optional<std::size_t> Band(Real6 field) const {
    if (!usable_ || field.IsNegative()) return std::nullopt;
    const std::uint64_t key = OrderKey(field);
    if (key > cap_key_) return std::nullopt;
    return CountAtOrAbove(key, std::make_index_sequence<kGreyLevelThresholds.size()>{});
  }

 private:
  // The thresholds at or below `key`, every comparison on its own: the
  // picture's most frequent work, where a loop would chain them.
  template <std::size_t... k>
  std::size_t CountAtOrAbove(std::uint64_t key, std::index_sequence<k...>) const {
    return (std::size_t{key >= least_above_[k]} + ...);
  }

  std::int16_t Level(std::uint64_t key) const {
    return IntensityLevelOf(FromOrderKey(key), open_cell_count_);
  }

  // The least field from 0 to n*n whose level exceeds `threshold`; past
  // n*n when there is none. Looked for from where the level's formula puts
  // it, (threshold + 1/2) n*n / 100: its roundings move the answer by a few
  // steps, which steps doubling from there bracket and a bisection settles.
  std::uint64_t LeastKeyAbove(int threshold) const {
    if (Level(cap_key_) <= threshold) return cap_key_ + 1;
    std::uint64_t at_most = 0;       // level 0
    std::uint64_t above = cap_key_;  // level above the threshold
    const double cells = open_cell_count_;
    const std::uint64_t guess = std::min(
        cap_key_, OrderKey(Real6::FromExactDouble((threshold + 0.5) * cells * cells / 100)));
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

  std::int16_t open_cell_count_;
  bool usable_ = false;
  std::uint64_t cap_key_ = 0;
  std::array<std::uint64_t, kGreyLevelThresholds.size()> least_above_{};
};

// The screen, taken at the first pixel set: until then a stop leaves the
// screen as it was, and graphics that did not start stop there.
class PictureScreen {
 public:
  bool Taken() const { return screen_ != nullptr; }
  platform::Framebuffer& Get() {
    if (screen_ == nullptr) screen_ = &platform::DrawDirectly();
    return *screen_;
  }
  void Finish() {
    if (screen_ != nullptr) platform::FinishDrawingDirectly();
  }

 private:
  platform::Framebuffer* screen_ = nullptr;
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
  const BandFinder bands(state.OpenCellCount);
  PictureScreen screen;
  // The state's point, its pixel and its level are those of the point the
  // picture is at, as a stop there leaves them.
  const auto move_to = [&state](int column, int row) {
    state.ScreenColumn = static_cast<std::int16_t>(column);
    state.ScreenRow = static_cast<std::int16_t>(row);
  };
  const auto after_point = [&state](int column, int row) {
    state.IntensityLevel = IntensityLevelOf(state.ScreenField(column, row), state.OpenCellCount);
    state.PixelX = static_cast<std::int16_t>(PointX(column));
    state.PixelY = static_cast<std::int16_t>(PointY(row));
  };
  int last_column = 0;
  int last_row = 0;
  for (int column = 1; column <= state::kScreenSize; ++column) {
    for (int row = 1; row <= state::kScreenSize; ++row) {
      const Real6 field = state.ScreenField(column, row);
      std::optional<std::size_t> band = bands.Band(field);
      if (!band) {
        move_to(column, row);
        if (last_column != 0) after_point(last_column, last_row);
        band = BandOfLevel(IntensityLevelOf(field, state.OpenCellCount));
      }
      if (!screen.Taken()) {
        // Graphics that did not start stop at the first pixel, the state
        // at that point.
        move_to(column, row);
        after_point(column, row);
      }
      DrawBand(screen.Get(), PointX(column), PointY(row), *band);
      last_column = column;
      last_row = row;
    }
  }
  move_to(state::kScreenSize + 1, state::kScreenSize + 1);
  after_point(state::kScreenSize, state::kScreenSize);
  screen.Finish();
}

}  // namespace field
