// The intensity pattern's values: the level of a field and the grey band the
// bands of a number of open cells give it, at every threshold.
#include "field/intensity_levels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

#include "field_fixture.h"
#include "platform/real6/real6_unpacked.h"

namespace field {
namespace {

using fixture::Number;
using platform::Real6;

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

// The next Real6 above a positive one.
Real6 NextUp(Real6 x) {
  return platform::real6::FromMagnitudeKey(platform::real6::MagnitudeKey(x) + 1);
}

// For each n, the fields a few steps of the last bit either side of the one
// whose level is half a level above each threshold, where the rounded steps
// decide the band, and the edges 0 and n*n: the bands give each the band of
// its own level. Outside 0..n*n they leave the level to decide.
TEST(GreyBands, GiveEveryFieldTheBandOfItsLevel) {
  for (const int cells : {1, 2, 3, 7, 10, 99, 399, 400}) {
    const auto n = static_cast<std::int16_t>(cells);
    const GreyBands bands(n);
    const Real6 n_squared = Real6::FromInt(n) * Real6::FromInt(n);
    for (const int threshold : kGreyLevelThresholds) {
      Real6 field = n_squared * Real6::FromInt(2 * threshold + 1) / Real6::FromInt(200);
      for (int step = 0; step < 8; ++step) field = field - (NextUp(field) - field);
      // The steps cross the threshold.
      EXPECT_EQ(IntensityLevelOf(field, n), threshold) << "n " << n;
      for (int k = 0; k < 17; ++k, field = NextUp(field)) {
        const std::optional<std::size_t> band = bands.Band(field);
        ASSERT_TRUE(band) << "n " << n << ", " << platform::HexBytes(field);
        ASSERT_EQ(*band, BandOfLevel(IntensityLevelOf(field, n)))
            << "n " << n << ", " << platform::HexBytes(field);
      }
      EXPECT_EQ(IntensityLevelOf(field, n), threshold + 1) << "n " << n;
    }
    EXPECT_EQ(bands.Band(Real6()), std::optional<std::size_t>{0});
    EXPECT_EQ(bands.Band(n_squared), std::optional<std::size_t>{kGreyBands - 1});
    EXPECT_FALSE(bands.Band(NextUp(n_squared)));
    EXPECT_FALSE(bands.Band(-Real6::FromInt(1)));
  }
  // No open cell: every field goes through the level, which stops.
  EXPECT_FALSE(GreyBands(0).Band(Real6()));
}

}  // namespace
}  // namespace field
