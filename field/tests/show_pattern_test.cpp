// The intensity picture: levels, bands and their blocks, pixel by pixel.
#include "field/show_pattern.h"

#include <gtest/gtest.h>

#include <array>

#include "field_fixture.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "state/step_address.h"

namespace field {
namespace {

using fixture::ClearHeadlessFramebuffer;
using fixture::CurrentFramebuffer;
using fixture::Number;
using platform::Real6;

// The final look of a block by band, from the lowest level of the band up:
// top-left, top-right, bottom-left, bottom-right.
struct Band {
  int lowest_level;
  std::array<int, 4> colours;
};
constexpr Band kBands[] = {
    {0, {0, 0, 0, 0}},  {21, {8, 0, 0, 8}},   {36, {8, 8, 8, 8}},     {46, {7, 8, 8, 7}},
    {61, {7, 7, 7, 7}}, {76, {15, 7, 7, 15}}, {91, {15, 15, 15, 15}},
};

std::array<int, 4> BlockFor(int level) {
  std::array<int, 4> colours = kBands[0].colours;
  for (const Band& band : kBands) {
    if (level >= band.lowest_level) colours = band.colours;
  }
  return colours;
}

std::array<int, 4> BlockAt(const platform::Framebuffer& framebuffer, int i, int j) {
  const int x = 2 * i + 300;
  const int y = 2 * j + 50;
  return {framebuffer.At(x, y), framebuffer.At(x + 1, y), framebuffer.At(x, y + 1),
          framebuffer.At(x + 1, y + 1)};
}

// With 10 open cells v = field * 100 / 10 / 10 is the field itself when all
// three steps are exact, as they are for these values.
constexpr std::int16_t kCells = 10;

TEST(IntensityLevel, HalvesGoUpAndThresholdsStayBelow) {
  struct Row {
    const char* field;
    int level;
  };
  for (const Row& row : {Row{"0", 0}, Row{"20", 20}, Row{"20.5", 21}, Row{"20.4999", 20},
                         Row{"35", 35}, Row{"45", 45}, Row{"60", 60}, Row{"75", 75}, Row{"90", 90},
                         Row{"90.5", 91}, Row{"100", 100}}) {
    EXPECT_EQ(IntensityLevelOf(Number(row.field), kCells), row.level) << row.field;
  }
  // n*n gives 100 for any n, also when the divisions round.
  for (const int n : {1, 3, 7, 399, 400}) {
    EXPECT_EQ(IntensityLevelOf(Real6::FromInt(n * n), static_cast<std::int16_t>(n)), 100) << n;
  }
  // Just below one half.
  const Real6 below_half = Number("20.5") - Number("1e-9");
  EXPECT_EQ(IntensityLevelOf(below_half, kCells), 20);
}

class Picture : public ::testing::Test {
 protected:
  void SetUp() override { fixture::ClearHeadlessFramebuffer(); }
};

TEST_F(Picture, EveryLevelDrawsTheBlockOfItsBand) {
  // Point (i, j) gets level k = (i + j) % 101 ... and the edge cases in the
  // first column: thresholds, halves.
  state::ProgramState state;
  state.OpenCellCount = kCells;
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      state.ScreenField(i, j) = Real6::FromInt((i * 7 + j) % 101);
    }
  }
  const char* const kEdges[] = {"20",   "20.5", "20.4999", "35", "35.5", "45",   "45.5", "60",
                                "60.5", "75",   "75.5",    "90", "90.5", "89.5", "0",    "100"};
  for (int k = 0; k < static_cast<int>(std::size(kEdges)); ++k) {
    state.ScreenField(1, k + 1) = Number(kEdges[k]);
  }
  // The progress dots, as the sum leaves them.
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) platform::PutPixel(2 * i + 300, 2 * j + 50, 10);
  }

  ShowPattern(state);
  const platform::Framebuffer& screen = fixture::CurrentFramebuffer();
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      const int level = IntensityLevelOf(state.ScreenField(i, j), kCells);
      ASSERT_EQ(BlockAt(screen, i, j), BlockFor(level))
          << "at (" << i << ", " << j << "), level " << level;
    }
  }
  EXPECT_EQ(state.IntensityLevel, IntensityLevelOf(state.ScreenField(100, 100), kCells));
  // Nothing outside the picture's rectangle.
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if (x >= 302 && x <= 501 && y >= 52 && y <= 251) continue;
      ASSERT_EQ(screen.At(x, y), 0) << x << ", " << y;
    }
  }
}

TEST_F(Picture, SingleCellRunCoversTheBandsOneLevelEach) {
  // n = 1: the level is 100 times the field; every level 0..100 in column 1.
  state::ProgramState state;
  state.OpenCellCount = 1;
  for (int j = 1; j <= 100; ++j) {
    state.ScreenField(1, j) = Real6::FromInt(j - 1) / Real6::FromInt(100);
  }
  ShowPattern(state);
  for (int j = 1; j <= 100; ++j) {
    ASSERT_EQ(BlockAt(fixture::CurrentFramebuffer(), 1, j), BlockFor(j - 1)) << "level " << j - 1;
  }
}

// The next Real6 above a positive one: the 39 stored significand bits
// counted up, carrying into the exponent byte.
Real6 NextUp(Real6 x) {
  const std::uint64_t word = x.ToWord();
  const std::uint64_t significand = ((word >> 8) & ((std::uint64_t{1} << 39) - 1)) + 1;
  const std::uint64_t exponent = (word & 0xFF) + (significand >> 39);
  return Real6::FromWord(exponent | (significand & ((std::uint64_t{1} << 39) - 1)) << 8);
}

TEST_F(Picture, FieldsAroundEveryThresholdDrawTheBlockOfTheirLevelForAnyCellCount) {
  // For each n, the fields a few steps of the last bit either side of the
  // field whose level is half a level above each threshold, where the
  // rounded steps decide the band; and the edges 0 and n*n.
  struct Case {
    std::int16_t n;
    int first_column;
  };
  const Case kCases[] = {{1, 1},   {2, 13},  {3, 25},   {7, 37},
                         {10, 49}, {99, 61}, {399, 73}, {400, 85}};
  for (const Case& c : kCases) {
    ClearHeadlessFramebuffer();
    state::ProgramState state;
    state.OpenCellCount = c.n;
    const Real6 n_squared = Real6::FromInt(c.n) * Real6::FromInt(c.n);
    int column = c.first_column;
    for (const int threshold : kGreyLevelThresholds) {
      Real6 field = n_squared * Real6::FromInt(2 * threshold + 1) / Real6::FromInt(200);
      for (int step = 0; step < 8; ++step) field = field - (NextUp(field) - field);
      for (int row = 1; row <= 17; ++row, field = NextUp(field)) {
        state.ScreenField(column, row) = field;
      }
      state.ScreenField(column, 18) = Real6();
      state.ScreenField(column, 19) = n_squared;
      ++column;
    }
    ShowPattern(state);
    for (int i = c.first_column; i < column; ++i) {
      // The steps cross the threshold.
      const int threshold = kGreyLevelThresholds[static_cast<std::size_t>(i - c.first_column)];
      EXPECT_EQ(IntensityLevelOf(state.ScreenField(i, 1), c.n), threshold) << "n " << c.n;
      EXPECT_EQ(IntensityLevelOf(state.ScreenField(i, 17), c.n), threshold + 1) << "n " << c.n;
      for (int j = 1; j <= 19; ++j) {
        const int level = IntensityLevelOf(state.ScreenField(i, j), c.n);
        ASSERT_EQ(BlockAt(CurrentFramebuffer(), i, j), BlockFor(level))
            << "n " << c.n << " at (" << i << ", " << j << "), level " << level;
      }
    }
  }
}

TEST_F(Picture, AStopInTheMiddleIsRaisedAtItsPointAfterThePointsBeforeIt) {
  // Two points whose level is too large to round, the later one in an
  // earlier-finished part of the screen: the picture stops at the first in
  // its order, every block before it drawn and none after.
  state::ProgramState state;
  state.OpenCellCount = 1;
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) state.ScreenField(i, j) = Real6::FromInt((i + j) % 2);
  }
  const Real6 huge = Real6::FromInt(1 << 30) * Real6::FromInt(1 << 12);  // level 100 * 2^42
  state.ScreenField(37, 58) = huge;
  state.ScreenField(60, 5) = huge;
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) platform::PutPixel(2 * i + 300, 2 * j + 50, 10);
  }
  try {
    ShowPattern(state);
    FAIL() << "the picture ran to its end";
  } catch (const platform::RunError& error) {
    EXPECT_EQ(error.code(), platform::RunErrorCode::kInvalidOperation);
    EXPECT_EQ(error.where(), state::step::kRoundLevel);
  }
  EXPECT_EQ(state.ScreenColumn, 37);
  EXPECT_EQ(state.ScreenRow, 58);
  EXPECT_EQ(state.IntensityLevel, IntensityLevelOf(state.ScreenField(37, 57), 1));
  const platform::Framebuffer& screen = fixture::CurrentFramebuffer();
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      const bool drawn = i < 37 || (i == 37 && j < 58);
      const std::array<int, 4> dot = {10, 0, 0, 0};
      ASSERT_EQ(BlockAt(screen, i, j), drawn ? BlockFor(100 * ((i + j) % 2)) : dot)
          << "at (" << i << ", " << j << ")";
    }
  }
}

}  // namespace
}  // namespace field
