// The puzzle's hidden barriers: the same seed gives the same barrier (and
// seeds a class shares by address give it on every platform), every seed an
// open cell, and the seeds together every kind.
#include "barriers/mystery.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "barriers/cell_keys.h"

namespace barriers {
namespace {

int OpenCells(const state::ApertureGrid& barrier) {
  int open = 0;
  for (const auto cell : barrier) open += cell == 1;
  return open;
}

TEST(Mystery, TheSameSeedGivesTheSameBarrierAndEverySeedAnOpenOne) {
  std::set<std::string> kinds;
  std::set<std::string> barriers;
  for (std::uint32_t seed = 0; seed < 2000; ++seed) {
    const Mystery first = MysteryOf(seed);
    const Mystery again = MysteryOf(seed);
    ASSERT_EQ(CellKeys(first.barrier), CellKeys(again.barrier)) << "seed " << seed;
    ASSERT_EQ(first.words, again.words) << "seed " << seed;
    ASSERT_GT(OpenCells(first.barrier), 0) << "seed " << seed << ": " << first.words;
    kinds.insert(first.words.substr(0, first.words.find_first_of("0123456789")));
    barriers.insert(CellKeys(first.barrier));
  }
  EXPECT_EQ(kinds.size(), 8U);
  // Many puzzles, not a handful.
  EXPECT_GT(barriers.size(), 300U);
}

// The draws are fixed-width arithmetic: a seed's barrier is the same on
// every platform, the page's included.
TEST(Mystery, ASeedsBarrierIsPinned) {
  struct Case {
    std::uint32_t seed;
    const char* words;
    int open;
  };
  for (const Case c :
       {Case{1, "a square hole of 7 by 7 cells", 49},
        Case{42, "two square holes of 2 by 2 cells, 4 cells apart side by side", 8},
        Case{123456789, "a double slit: 2 cells wide, 4 cells apart, 16 cells high", 64}}) {
    const Mystery mystery = MysteryOf(c.seed);
    EXPECT_EQ(mystery.words, c.words) << "seed " << c.seed;
    EXPECT_EQ(OpenCells(mystery.barrier), c.open) << "seed " << c.seed;
  }
}

}  // namespace
}  // namespace barriers
