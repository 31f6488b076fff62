#include "tools/render/summary_line.h"

#include <algorithm>
#include <cstdint>

#include "field/intensity_levels.h"
#include "platform/real6/real6_unpacked.h"

namespace tools::render {

namespace {

// The order of the values as integers: inline and a few instructions, where
// the value as a double is a call.
std::int64_t OrderOf(platform::Real6 x) {
  return platform::real6::OrderKey(x);
}

}  // namespace

std::string SummaryLine(const state::ProgramState& state) {
  int best_i = 1;
  int best_j = 1;
  std::int64_t best = OrderOf(state.ScreenField(1, 1));
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      const std::int64_t value = OrderOf(state.ScreenField(i, j));
      if (value > best) {
        best = value;
        best_i = i;
        best_j = j;
      }
    }
  }
  // The level only grows with the field: the largest field has the largest
  // level, and no level is below 0.
  const int best_level = std::max(
      0, int{field::IntensityLevelOf(state.ScreenField(best_i, best_j), state.OpenCellCount)});
  return "open cells " + std::to_string(state.OpenCellCount) + ", largest field " +
         platform::FormatReal(state.ScreenField(best_i, best_j)) + " at (" +
         std::to_string(best_i) + ", " + std::to_string(best_j) + "), largest level " +
         std::to_string(best_level);
}

}  // namespace tools::render
