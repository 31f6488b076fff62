// The intensity pattern on the framebuffer, pixel by pixel: the progress
// dots of the points summed, each level's block, and the stops.
#include "app/pattern_drawing.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/pattern_points.h"
#include "app/run.h"
#include "field/compute_field.h"
#include "field/intensity_levels.h"
#include "platform/graphics/graphics.h"
#include "platform/real6/real6_unpacked.h"
#include "platform/stop/stop.h"
#include "state/step_address.h"
#include "test_support/headless_graphics.h"

namespace app {
namespace {

using platform::Real6;

// Starts the graphics on the headless display, the framebuffer all colour 0.
void ClearHeadlessFramebuffer() {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  if (platform::GraphResult() != platform::kGrOk) {
    throw std::runtime_error("no headless graphics: driver file not found in " +
                             std::string(DIFFRACTION_TEST_DRIVER_DIR));
  }
}

Real6 Number(const char* text) {
  const std::optional<Real6> value = platform::ParseReal(text);
  if (!value) throw std::invalid_argument(std::string("not a number: ") + text);
  return *value;
}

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
  const int x = PointX(i);
  const int y = PointY(j);
  return {framebuffer.At(x, y), framebuffer.At(x + 1, y), framebuffer.At(x, y + 1),
          framebuffer.At(x + 1, y + 1)};
}

// The dots on the framebuffer: how many points have theirs.
int CountDots(const platform::Framebuffer& framebuffer) {
  int dots = 0;
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      dots += framebuffer.At(PointX(i), PointY(j)) == kDotColour ? 1 : 0;
    }
  }
  return dots;
}

// With 10 open cells v = field * 100 / 10 / 10 is the field itself when all
// three steps are exact, as they are for these values.
constexpr std::int16_t kCells = 10;

// A run's field phase on its own: the state's aperture and numbers, the
// dots drawn as the points are summed.
class FieldPhase : public Run {
 public:
  explicit FieldPhase(const state::ProgramState& state) : Run(DIFFRACTION_TEST_DRIVER_DIR) {
    mutable_state() = state;
  }
  void ComputeFieldPhase() { ComputeField(); }
  void ShowPatternPhase() { ShowPattern(); }
};

state::ProgramState StateWith(std::initializer_list<std::pair<int, int>> open_cells,
                              const char* wavelength, const char* distance) {
  state::ProgramState state;
  for (const auto& [a, b] : open_cells) {
    state.ApertureMask(a, b) = 1;
    ++state.OpenCellCount;
  }
  state.Wavelength = Number(wavelength);
  state.ScreenDistance = Number(distance);
  return state;
}

struct DotsCase {
  const char* name;
  state::ProgramState state;
  std::optional<platform::RunErrorCode> stop;
  int dots;  // on the framebuffer when the phase is left
};

void PrintTo(const DotsCase& c, std::ostream* out) {
  *out << c.name;
}

class ProgressDots : public ::testing::TestWithParam<DotsCase> {
 protected:
  void SetUp() override { ClearHeadlessFramebuffer(); }
};

// The dots of the points summed before a stop are drawn before it is
// raised, and only theirs; the sum that ends draws every one.
TEST_P(ProgressDots, ArePutOnThePointsSummedBeforeTheFieldPhaseEnds) {
  const DotsCase& c = GetParam();
  FieldPhase run(c.state);
  std::optional<platform::RunErrorCode> stop;
  try {
    run.ComputeFieldPhase();
  } catch (const platform::RunError& error) {
    stop = error.code();
  }
  EXPECT_EQ(stop, c.stop);
  EXPECT_EQ(CountDots(platform::DrawnFramebuffer()), c.dots);
  // In point order: the first c.dots points.
  for (int k = 0; k < c.dots; ++k) {
    const int i = k / state::kScreenSize + 1;
    const int j = k % state::kScreenSize + 1;
    ASSERT_EQ(platform::DrawnFramebuffer().At(PointX(i), PointY(j)), kDotColour)
        << "at (" << i << ", " << j << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(
    , ProgressDots,
    ::testing::Values(DotsCase{"EveryPoint", StateWith({{3, 4}}, "100", "50"), std::nullopt,
                               10'000},
                      DotsCase{"NoOpenCell", StateWith({}, "0", "50"), std::nullopt, 10'000},
                      DotsCase{"AStopAtTheFirstTerm", StateWith({{10, 10}}, "0", "50"),
                               platform::RunErrorCode::kDivisionByZero, 0},
                      // The second cell's path grows too long for the wave number at
                      // point (1, 60): the 59 points before it are summed.
                      DotsCase{"AStopPartWay", StateWith({{19, 19}, {20, 20}}, "1.63412e-36", "0"),
                               platform::RunErrorCode::kOverflow, 59}),
    [](const ::testing::TestParamInfo<DotsCase>& param_info) {
      return std::string(param_info.param.name);
    });

class Pattern : public ::testing::Test {
 protected:
  void SetUp() override { ClearHeadlessFramebuffer(); }
};

TEST_F(Pattern, DotsFillEveryOtherPixelOfThePatternsRectangleAndNothingElse) {
  FieldPhase run(StateWith({{3, 4}}, "100", "50"));
  run.ComputeFieldPhase();
  const platform::Framebuffer& framebuffer = platform::DrawnFramebuffer();
  for (int y = 0; y < framebuffer.height(); ++y) {
    for (int x = 0; x < framebuffer.width(); ++x) {
      const bool dot = x >= PointX(1) && x <= PointX(100) && y >= PointY(1) && y <= PointY(100) &&
                       x % 2 == 0 && y % 2 == 0;
      ASSERT_EQ(framebuffer.At(x, y), dot ? kDotColour : 0) << "at (" << x << ", " << y << ")";
    }
  }
}

TEST_F(Pattern, NoOpenCellRunsTheSumThenStopsAtTheFirstDivision) {
  FieldPhase run(StateWith({}, "100", "50"));
  run.ComputeFieldPhase();
  const platform::Framebuffer dots = platform::DrawnFramebuffer();
  EXPECT_EQ(CountDots(dots), 10'000);
  try {
    run.ShowPatternPhase();
    FAIL() << "the pattern ran to its end";
  } catch (const platform::RunError& error) {
    EXPECT_EQ(error.code(), platform::RunErrorCode::kDivisionByZero);
    EXPECT_EQ(error.where(), state::step::kFirstDivision);
  }
  // Not one pixel of the pattern was set: every dot is still there.
  EXPECT_TRUE(platform::DrawnFramebuffer() == dots);
}

// The next Real6 above a positive one.
Real6 NextUp(Real6 x) {
  return platform::real6::FromMagnitudeKey(platform::real6::MagnitudeKey(x) + 1);
}

TEST_F(Pattern, EveryLevelDrawsTheBlockOfItsBand) {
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
    for (int j = 1; j <= 100; ++j) platform::PutPixel(PointX(i), PointY(j), kDotColour);
  }

  ShowPattern(state);
  const platform::Framebuffer& screen = platform::DrawnFramebuffer();
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      const int level = field::IntensityLevelOf(state.ScreenField(i, j), kCells);
      ASSERT_EQ(BlockAt(screen, i, j), BlockFor(level))
          << "at (" << i << ", " << j << "), level " << level;
    }
  }
  EXPECT_EQ(state.IntensityLevel, field::IntensityLevelOf(state.ScreenField(100, 100), kCells));
  // Nothing outside the pattern's rectangle.
  for (int y = 0; y < screen.height(); ++y) {
    for (int x = 0; x < screen.width(); ++x) {
      if (x >= 302 && x <= 501 && y >= 52 && y <= 251) continue;
      ASSERT_EQ(screen.At(x, y), 0) << x << ", " << y;
    }
  }
}

TEST_F(Pattern, SingleCellRunCoversTheBandsOneLevelEach) {
  // n = 1: the level is 100 times the field; every level 0..100 in column 1.
  state::ProgramState state;
  state.OpenCellCount = 1;
  for (int j = 1; j <= 100; ++j) {
    state.ScreenField(1, j) = Real6::FromInt(j - 1) / Real6::FromInt(100);
  }
  ShowPattern(state);
  for (int j = 1; j <= 100; ++j) {
    ASSERT_EQ(BlockAt(platform::DrawnFramebuffer(), 1, j), BlockFor(j - 1)) << "level " << j - 1;
  }
}

TEST_F(Pattern, FieldsAroundEveryThresholdDrawTheBlockOfTheirLevelForAnyCellCount) {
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
    for (const int threshold : field::kGreyLevelThresholds) {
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
      const int threshold =
          field::kGreyLevelThresholds[static_cast<std::size_t>(i - c.first_column)];
      EXPECT_EQ(field::IntensityLevelOf(state.ScreenField(i, 1), c.n), threshold) << "n " << c.n;
      EXPECT_EQ(field::IntensityLevelOf(state.ScreenField(i, 17), c.n), threshold + 1)
          << "n " << c.n;
      for (int j = 1; j <= 19; ++j) {
        const int level = field::IntensityLevelOf(state.ScreenField(i, j), c.n);
        ASSERT_EQ(BlockAt(platform::DrawnFramebuffer(), i, j), BlockFor(level))
            << "n " << c.n << " at (" << i << ", " << j << "), level " << level;
      }
    }
  }
}

TEST_F(Pattern, AStopInTheMiddleIsRaisedAtItsPointAfterThePointsBeforeIt) {
  // Two points whose level is too large to round, the later one in an
  // earlier-finished part of the screen: the pattern stops at the first in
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
    for (int j = 1; j <= 100; ++j) platform::PutPixel(PointX(i), PointY(j), kDotColour);
  }
  try {
    ShowPattern(state);
    FAIL() << "the pattern ran to its end";
  } catch (const platform::RunError& error) {
    EXPECT_EQ(error.code(), platform::RunErrorCode::kInvalidOperation);
    EXPECT_EQ(error.where(), state::step::kRoundLevel);
  }
  EXPECT_EQ(state.ScreenColumn, 37);
  EXPECT_EQ(state.ScreenRow, 58);
  EXPECT_EQ(state.IntensityLevel, field::IntensityLevelOf(state.ScreenField(37, 57), 1));
  const platform::Framebuffer& screen = platform::DrawnFramebuffer();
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
}  // namespace app
