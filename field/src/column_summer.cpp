#include "column_summer.h"

#include "field/wave_geometry.h"
#include "platform/real6/fast_sum.h"

namespace field {

namespace {

namespace fast_sum = platform::fast_sum;

using platform::Real6;

constexpr std::size_t kCells = std::size_t{state::kApertureSize} * state::kApertureSize;

}  // namespace

std::vector<OpenCell> OpenCells(const state::ApertureGrid& mask) {
  std::vector<OpenCell> cells;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (mask(a, b) == 1) cells.push_back({a, b});
    }
  }
  return cells;
}

void ColumnSummer::Sum(int column, ColumnOutcome& out) const {
  out.stopped_row = 0;  // the outcome may be an earlier summation's
  // For cell c the term of point j is the one at dx = Offset(i, a_c) and
  // dy = Offset(j, b_c); the terms of one dx follow each other by dy, so the
  // cell's terms for j = 1..100 lie together from starts[c] on.
  // On the stack: the workers allocate nothing.
  std::array<std::size_t, kCells> start_of{};
  const std::span<std::size_t> starts(start_of.data(), cells_.size());
  for (std::size_t c = 0; c < cells_.size(); ++c) {
    starts[c] = FieldTerms::Index(Offset(column, cells_[c].column), Offset(1, cells_[c].row));
  }
  if (terms_.AnyStop()) {
    SumChecked(starts, out);
  } else {
    SumUnchecked(starts, out);
  }
}

// A point whose sum was marked unsure is summed again one term at a time.
void ColumnSummer::SumUnchecked(std::span<const std::size_t> starts, ColumnOutcome& out) const {
  const double* values = terms_.Values();
  ColumnSums rows;
  sum_column_(values, starts, rows);
  for (std::size_t row = 0; row < kColumnRows; ++row) {
    double sum = rows.sums[row];
    if (rows.marked[row]) [[unlikely]] {
      sum = 0;
      for (const std::size_t start : starts) sum = fast_sum::Add(sum, values[start + row]);
    }
    const Real6 value = Real6::FromExactDouble(sum);
    out.values[row] = value * value;
  }
}

void ColumnSummer::SumChecked(std::span<const std::size_t> starts, ColumnOutcome& out) const {
  const double* values = terms_.Values();
  for (std::size_t row = 0; row < kColumnRows; ++row) {
    double sum = 0;
    for (const std::size_t start : starts) {
      const std::size_t index = start + row;
      if (terms_.StopsAt(index)) {
        out.values[row] = Real6::FromExactDouble(sum);
        out.stopped_row = static_cast<int>(row) + 1;
        out.stop = terms_.StopAt(index);
        return;
      }
      sum = fast_sum::Add(sum, values[index]);
    }
    const Real6 value = Real6::FromExactDouble(sum);
    out.values[row] = value * value;
  }
}

}  // namespace field
