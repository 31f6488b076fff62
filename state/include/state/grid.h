// A fixed grid indexed column first, row second, both from 1, with the
// cells of one column together in storage (the row varies fastest).
#pragma once

#include <array>
#include <cstddef>

namespace state {

template <typename Cell, int Columns, int Rows>
class Grid {
 public:
  static constexpr int kColumns = Columns;
  static constexpr int kRows = Rows;

  constexpr Cell& operator()(int column, int row) { return cells_[Index(column, row)]; }
  constexpr const Cell& operator()(int column, int row) const { return cells_[Index(column, row)]; }

  constexpr auto begin() { return cells_.begin(); }
  constexpr auto end() { return cells_.end(); }
  constexpr auto begin() const { return cells_.begin(); }
  constexpr auto end() const { return cells_.end(); }

  friend constexpr bool operator==(const Grid&, const Grid&) = default;

 private:
  static constexpr std::size_t Index(int column, int row) {
    return static_cast<std::size_t>((column - 1) * Rows + (row - 1));
  }
  std::array<Cell, static_cast<std::size_t>(Columns* Rows)> cells_{};
};

}  // namespace state
