#include "tools/render/field_csv.h"

#include <algorithm>

#include "field/show_pattern.h"

namespace tools::render {

std::string SummaryLine(const state::ProgramState& state) {
  int best_i = 1;
  int best_j = 1;
  double best = state.ScreenField(1, 1).ToDouble();
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      const double value = state.ScreenField(i, j).ToDouble();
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
