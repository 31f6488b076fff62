// The summary line of a finished run: the largest value, its first point in
// the run's order (column by column, each column from the top), its level.
#include "tools/render/summary_line.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/real6/real6.h"
#include "state/program_state.h"

namespace tools::render {
namespace {

using platform::Real6;

Real6 Typed(const char* text) {
  const std::optional<Real6> value = platform::ParseTypedReal(text);
  EXPECT_TRUE(value.has_value()) << text;
  return value.value_or(Real6{});
}

struct Point {
  int column;
  int row;
  const char* value;
};

struct SummaryCase {
  const char* what;
  std::vector<Point> points;  // every other point holds 0
  const char* expected;
};

TEST(SummaryLine, NamesTheLargestValueAtItsFirstPointInTheRunsOrder) {
  const SummaryCase cases[] = {
      {"every point 0: the first point", {}, "largest field 0 at (1, 1), largest level 0"},
      {"one value", {{40, 60, "2"}}, "largest field 2 at (40, 60)"},
      // A larger exponent wins over a larger significand, both ways round.
      {"just above a power of two",
       {{3, 4, "1.9999999"}, {5, 6, "2.0000001"}},
       "largest field 2.0000001 at (5, 6)"},
      {"the larger significand at the lower exponent",
       {{3, 4, "2"}, {5, 6, "1.9999999"}},
       "largest field 2 at (3, 4)"},
      {"the last point", {{1, 1, "100"}, {100, 100, "100.5"}}, "largest field 100.5 at (100, 100)"},
      // Equal values: the column comes first, then the row.
      {"a tie in one column", {{7, 90, "3"}, {7, 20, "3"}}, "largest field 3 at (7, 20)"},
      {"a tie across columns", {{8, 1, "3"}, {7, 99, "3"}}, "largest field 3 at (7, 99)"},
      // A negative value counts below 0.
      {"below zero", {{1, 1, "-5"}, {2, 2, "-1"}}, "largest field 0 at (1, 2)"},
  };
  for (const SummaryCase& c : cases) {
    SCOPED_TRACE(c.what);
    state::ProgramState state{};
    state.OpenCellCount = 400;
    for (const Point& point : c.points)
      state.ScreenField(point.column, point.row) = Typed(point.value);
    const std::string line = SummaryLine(state);
    EXPECT_TRUE(line.starts_with("open cells 400, ")) << line;
    EXPECT_NE(line.find(c.expected), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace tools::render
