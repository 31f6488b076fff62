// One screen column of the wave sum: the open cells' terms from the table,
// summed per point in the cells' order and squared, up to the first term
// that stops, whose stop is kept.
#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "column_sums.h"
#include "field_terms.h"
#include "platform/real6/real6.h"
#include "state/program_state.h"

namespace field {

// The open cells, in the order the sum visits them.
struct OpenCell {
  int column;
  int row;
};

std::vector<OpenCell> OpenCells(const state::ApertureGrid& mask);

// One finished screen column, as a worker leaves it for the drawing thread.
struct ColumnOutcome {
  std::array<platform::Real6, kColumnRows> values{};  // squared sums; at stopped_row the sum so far
  int stopped_row = 0;                                // 0: every point finished
  TermStop stop{};
};

// Sums screen column i over the open cells with the table's terms.
class ColumnSummer {
 public:
  // `lanes`: the points to a register (FieldOptions::lanes).
  ColumnSummer(const FieldTerms& terms, const std::vector<OpenCell>& cells, unsigned lanes)
      : terms_(terms), cells_(cells), sum_column_(ColumnSumOf(lanes)) {}

  void Sum(int column, ColumnOutcome& out) const;

 private:
  // No term stops: many points at once, no tests in the loop.
  void SumUnchecked(std::span<const std::size_t> starts, ColumnOutcome& out) const;
  // Some term stops: point by point, up to the first term that stops.
  void SumChecked(std::span<const std::size_t> starts, ColumnOutcome& out) const;

  const FieldTerms& terms_;
  const std::vector<OpenCell>& cells_;
  const ColumnSum sum_column_;
};

}  // namespace field
