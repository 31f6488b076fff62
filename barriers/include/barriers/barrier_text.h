// Barriers as text: 20 lines of 20 characters, line b the barrier row b from
// the top, character a the column a from the left; '.' open, '#' opaque.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "state/program_state.h"

namespace barriers {

// Where a barrier text is wrong, lines and columns counted from 1.
struct BarrierTextError {
  int line = 0;
  int column = 0;  // 0: the line as a whole
  std::string reason;
};

// 1 for open, 0 for opaque. Accepts LF or CR LF line ends and a missing
// final line end; nothing else.
std::variant<state::ApertureGrid, BarrierTextError> ParseBarrierText(std::string_view text);

// The 20 lines, each ended by LF.
std::string FormatBarrierText(const state::ApertureGrid& barrier);

// "file:line:column: reason".
std::string DescribeError(std::string_view file_name, const BarrierTextError& error);

}  // namespace barriers
