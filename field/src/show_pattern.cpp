#include "field/show_pattern.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "at_step.h"
#include "field/compute_field.h"
#include "field/screen_points.h"
#include "platform/graphics/graphics.h"
#include "state/step_address.h"
#include "worker_pool.h"

namespace field {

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

namespace {

// The levels of the screen, worked out ahead on every thread at hand; a
// point whose level stops the run records the stop, raised when the picture
// reaches that point.
class Levels {
 public:
  explicit Levels(const state::ProgramState& state) : state_(state) {}

  void Compute(unsigned thread_count) {
    if (thread_count > 1) {
      const WorkerPool::Job job(WorkerPool::Shared(), thread_count - 1, [this] { TakeColumns(); });
      TakeColumns();
    } else {
      TakeColumns();
    }
  }

  // The level of point (i, j); raises its stop instead when it has one.
  std::int16_t At(int column, int row) const {
    const Column& levels = columns_[static_cast<std::size_t>(column)];
    if (row == levels.stopped_row) throw platform::RunError(levels.stop, levels.where);
    return levels.levels[static_cast<std::size_t>(row)];
  }

 private:
  struct Column {
    std::array<std::int16_t, state::kScreenSize + 1> levels;
    int stopped_row = 0;  // 0: none
    platform::RunErrorCode stop{};
    platform::StepAddress where{};
  };

  void TakeColumns() {
    for (int column = next_++; column <= state::kScreenSize; column = next_++) {
      // Nothing past the first column that stops is drawn.
      if (column > first_stopped_.load(std::memory_order_relaxed)) return;
      Column& levels = columns_[static_cast<std::size_t>(column)];
      for (int row = 1; row <= state::kScreenSize; ++row) {
        try {
          levels.levels[static_cast<std::size_t>(row)] =
              IntensityLevelOf(state_.ScreenField(column, row), state_.OpenCellCount);
        } catch (const platform::RunError& error) {
          levels.stopped_row = row;
          levels.stop = error.code();
          levels.where = error.where();
          int current = first_stopped_.load();
          while (column < current && !first_stopped_.compare_exchange_weak(current, column)) {
          }
          break;
        }
      }
    }
  }

  const state::ProgramState& state_;
  std::array<Column, state::kScreenSize + 1> columns_;
  std::atomic<int> next_{1};
  std::atomic<int> first_stopped_{state::kScreenSize + 1};
};

}  // namespace

void ShowPattern(state::ProgramState& state) {
  const auto levels = std::make_unique<Levels>(state);
  levels->Compute(std::min(UsableCpuCount(), static_cast<unsigned>(state::kScreenSize)));
  for (state.ScreenColumn = 1; state.ScreenColumn <= state::kScreenSize; ++state.ScreenColumn) {
    for (state.ScreenRow = 1; state.ScreenRow <= state::kScreenSize; ++state.ScreenRow) {
      state.IntensityLevel = levels->At(state.ScreenColumn, state.ScreenRow);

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

}  // namespace field
