// The sums of one screen column's points over the open cells, in vector
// registers of each width the CPU may have: the same bits at every width
// (platform/real6/fast_sum.h), points side by side in a register's lanes.
#pragma once

#include <array>
#include <cstddef>
#include <span>

#include "state/program_state.h"

namespace field {

inline constexpr std::size_t kColumnRows = state::kScreenSize;

// The sums of one column's points, and which of them were marked unsure.
struct ColumnSums {
  std::array<double, kColumnRows> sums;
  std::array<bool, kColumnRows> marked;
};

// Sums the column's points over the cells whose terms for rows 1..100 lie
// from starts[c] on in `values`, marking the sums that may be unsure.
using ColumnSum = void (*)(const double* values, std::span<const std::size_t> starts,
                           ColumnSums& out);

// The column sum of the widest registers the CPU has, up to `lanes` points
// to a register (0: any width).
ColumnSum ColumnSumOf(unsigned lanes);

}  // namespace field
