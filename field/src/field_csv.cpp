/*
 * Writes a field as CSV text, one line for each screen point, with i outermost and j running
 * fastest. The instant model without weights is read straight from the program's state, so its
 * reals go out both as text and as bytes. Other choices are computed in doubles by ModelField and
 * written with their percentage of the square of the open cell count.
 */
#include "field/field_csv.h"

#include <charconv>

#include "field/intensity_levels.h"

namespace field {

namespace {

// As C's "%.12g" writes it, independent of the locale.
void AppendNumber(std::string& text, double value) {
  char digits[32];
  // Twelve digits with sign, point and a three-digit exponent take at most 19 characters, so the
  // buffer holds any double. to_chars writes no terminating null, hence the append up to its end
  // pointer.
  const auto end =
      std::to_chars(digits, digits + sizeof digits, value, std::chars_format::general, 12).ptr;
  text.append(digits, end);
}

std::string InstantCsv(const state::ProgramState& state) {
  std::string text = "i,j,field,level,real6\n";
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      const platform::Real6 value = state.ScreenField(i, j);
      const int level = IntensityLevelOf(value, state.OpenCellCount);
      text += std::to_string(i) + ',' + std::to_string(j) + ',' + platform::FormatReal(value) +
              ',' + std::to_string(level) + ',' + platform::HexBytes(value) + '\n';
    }
  }
  return text;
}

// A model's values in doubles with their share of n^2, under `header`.
std::string ShareCsv(const std::vector<double>& values, int open_cells, const char* header) {
  const double most = static_cast<double>(open_cells) * open_cells;
  std::string text = header;
  text.reserve(kScreenPoints * 40);
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      const double value = values[PointIndex(i, j)];
      text += std::to_string(i) + ',' + std::to_string(j) + ',';
      AppendNumber(text, value);
      text += ',';
      // With no open cell the share is written as 0 instead of the NaN of 0/0. With 3 open cells
      // the most is 9, so a value of 4.5 gives 50.
      AppendNumber(text, most > 0 ? 100 * value / most : 0);
      text += '\n';
    }
  }
  return text;
}

}  // namespace

std::string IntensityCsv(const std::vector<double>& intensity, int open_cells) {
  return ShareCsv(intensity, open_cells, "i,j,intensity,percent\n");
}

std::string FieldCsv(const state::ProgramState& state, FieldModel model, Weights weights) {
  if (model == FieldModel::kInstant) {
    if (weights == Weights::kNone) return InstantCsv(state);
    return ShareCsv(ModelField(state, model, weights), state.OpenCellCount, "i,j,field,percent\n");
  }
  return IntensityCsv(ModelField(state, model, weights), state.OpenCellCount);
}

}  // namespace field
