// The figure's colour map read back from its PNG: each square shows its point's
// value on the map for every contrast, the intensity model's one open cell, and
// the colour tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "field/field_models.h"
#include "figure_reading.h"
#include "test_support/barrier_files.h"
#include "test_support/files.h"
#include "test_support/rgb_image.h"
#include "tools/figure/colours.h"
#include "tools/figure/figure.h"

namespace tools::figure {
namespace {

using test_support::OneCellBarrier;

// The numbers stay as text because each goes straight into the command line, so the program parses
// them just as a user would type them.
struct MapCase {
  std::string contrast;
  std::string colormap;
  std::string preset;
  std::string wavelength;
  std::string distance;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing case with it, so it must
// stay in the namespace of MapCase.
void PrintTo(const MapCase& c, std::ostream* out) {
  *out << c.preset << " at lambda " << c.wavelength << ", D " << c.distance << ", " << c.contrast
       << " on " << c.colormap;
}

class MapColours : public ::testing::TestWithParam<MapCase> {};

TEST_P(MapColours, EachSquareShowsItsPointsValue) {
  const MapCase& c = GetParam();
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "figure.png";
  const fs::path csv = scratch.path() / "field.csv";
  const auto run = Render({"--wavelength", c.wavelength, "--distance", c.distance, "--preset",
                           c.preset, "--figure", png.string(), "--field", csv.string(),
                           "--contrast", c.contrast, "--colormap", c.colormap, "--width", "1300"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const figure::Layout layout =
      figure::PlanLayout(WithRuns({.kind = figure::Kind::kSingle, .width = 1300},
                                  {{c.preset, std::stod(c.wavelength), std::stod(c.distance)}}));
  ASSERT_EQ(image->width, layout.pixel_width);
  ASSERT_EQ(image->height, layout.pixel_height);

  const std::vector<double> field = ReadField(csv);
  const int open = OpenCells(c.preset.c_str());
  const ExpectedScale scale = ScaleOver(c.contrast, {field}, {open});
  const figure::Colormap map = ColormapNamed(c.colormap);
  std::string first_wrong;
  const int wrong = WrongSquares(
      *image, layout, layout.maps[0],
      [&](int i, int j, figure::Rgb8 seen) {
        return ColourFits(map, scale.Place(At(field, i, j), open), seen);
      },
      first_wrong);
  EXPECT_EQ(wrong, 0) << first_wrong;
}

// Each of the five maps appears once. "auto" comes twice, on viridis and on magma.
INSTANTIATE_TEST_SUITE_P(, MapColours,
                         ::testing::Values(MapCase{"share", "grey", "double-slit", "3", "25"},
                                           MapCase{"auto", "viridis", "grating", "4", "30"},
                                           MapCase{"sqrt", "inferno", "single-slit", "100", "50"},
                                           MapCase{"log", "cividis", "pinhole", "2.5", "10"},
                                           MapCase{"auto", "magma", "open", "3", "25"}),
                         [](const auto& param_info) {
                           // Test names allow no hyphen, so the preset ("double-slit") is left
                           // out. Contrast and map together keep the names unique: "auto_viridis"
                           // and "auto_magma".
                           return param_info.param.contrast + "_" + param_info.param.colormap;
                         });

// A single wave has nothing to interfere with, and this model applies no distance weight, so its
// time average is 1 at every point whatever the wavelength or distance.
TEST(IntensityModel, OneOpenCellGivesOneEverywhere) {
  state::ApertureGrid one;
  one(7, 13) = 1;
  for (const double value : ::field::IntensityField(one, 3.3, 12)) {
    ASSERT_NEAR(value, 1, 1e-12);
  }

  // In the figure every square is the top of the map under the share of n^2.
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "one.png";
  // The aperture "-" takes the barrier from standard input, which is the last argument. Cell,
  // wavelength and distance repeat those of the direct call above.
  const auto run =
      Render({"--wavelength", "3.3", "--distance", "12", "--aperture", "-", "--figure",
              png.string(), "--model", "intensity", "--contrast", "share", "--colormap", "viridis"},
             OneCellBarrier(7, 13));
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const figure::Layout layout = figure::PlanLayout({.kind = figure::Kind::kSingle});
  std::string first_wrong;
  // With n = 1 the share is 1 / 1² = 1, the top of the scale, which is index 255.
  const figure::Rgb8 top = figure::ColourAtIndex(figure::Colormap::kViridis, 255);
  EXPECT_EQ(WrongSquares(
                *image, layout, layout.maps[0],
                [&](int, int, figure::Rgb8 seen) { return seen == top; }, first_wrong),
            0)
      << first_wrong;
}

TEST(Colours, TablesAndScales) {
  // The published ends of the maps.
  EXPECT_EQ(figure::ColourAtIndex(figure::Colormap::kViridis, 0), (figure::Rgb8{68, 1, 84}));
  EXPECT_EQ(figure::ColourAtIndex(figure::Colormap::kViridis, 255), (figure::Rgb8{253, 231, 37}));
  EXPECT_EQ(figure::ColourAtIndex(figure::Colormap::kInferno, 255), (figure::Rgb8{252, 255, 164}));
  EXPECT_EQ(figure::ColourAtIndex(figure::Colormap::kMagma, 255), (figure::Rgb8{252, 253, 191}));
  EXPECT_EQ(figure::ColourAtIndex(figure::Colormap::kCividis, 0), (figure::Rgb8{0, 34, 78}));
  EXPECT_EQ(figure::ColourOf(figure::Colormap::kGrey, 0.5), (figure::Rgb8{128, 128, 128}));
  // Every map but grey runs from dark to light without a step back in brightness.
  for (const auto map : {figure::Colormap::kViridis, figure::Colormap::kInferno,
                         figure::Colormap::kMagma, figure::Colormap::kCividis}) {
    double last = -1;
    for (int k = 0; k < 256; ++k) {
      const figure::Rgb8 c = figure::ColourAtIndex(map, k);
      const double light = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
      EXPECT_GE(light, last - 1.5) << k;
      last = light;
    }
  }
  // The log scale's floor, and the ticks of its bar at whole decades (of
  // 10 open cells, so that a field's value is its percent of n^2).
  const figure::ColourScale log{figure::Contrast::kLog, 0, 1000};
  EXPECT_DOUBLE_EQ(log.Position(1000, 10), 1);
  EXPECT_DOUBLE_EQ(log.Position(1e-3, 10), 0);
  EXPECT_DOUBLE_EQ(log.Position(0, 10), 0);
  EXPECT_NEAR(log.Position(1, 10), 0.5, 1e-12);
  EXPECT_EQ(log.Ticks().size(), 7U);
  EXPECT_EQ(log.Ticks().front().label, "10⁻³");
  // A flat field does not divide by zero.
  const figure::ColourScale flat{figure::Contrast::kAuto, 5, 5};
  EXPECT_EQ(flat.Position(5, 10), 0);
  EXPECT_EQ(figure::DivergingColourOf(0), (figure::Rgb8{247, 247, 247}));
}

// Every contrast's bar is in % of n^2, the profile's unit: a field of 48
// open cells peaking at n^2 tops its bar at 100 whatever its raw values,
// and two barriers on one scale are each against their own n^2.
TEST(Colours, BarsInPercentOfNSquared) {
  std::vector<double> field(10000, 0);
  field[0] = 48.0 * 48.0;
  field[1] = 0.25 * 48 * 48;
  std::vector<double> smaller(10000, 0);
  smaller[0] = 0.5 * 24 * 24;
  const std::vector<const std::vector<double>*> fields = {&field, &smaller};
  const std::vector<int> open_cells = {48, 24};
  for (const auto contrast : {figure::Contrast::kShare, figure::Contrast::kAuto,
                              figure::Contrast::kSqrt, figure::Contrast::kLog}) {
    const figure::ColourScale scale = figure::ScaleOf(contrast, fields, open_cells);
    EXPECT_NE(scale.Caption("intensity").find("intensity, % of n²"), std::string::npos)
        << static_cast<int>(contrast);
    EXPECT_DOUBLE_EQ(scale.Position(field[0], 48), 1) << static_cast<int>(contrast);
    EXPECT_DOUBLE_EQ(scale.Position(smaller[0], 24), scale.Position(0.5 * 48 * 48, 48))
        << static_cast<int>(contrast);
  }
  const figure::ColourScale automatic =
      figure::ScaleOf(figure::Contrast::kAuto, fields, open_cells);
  EXPECT_DOUBLE_EQ(automatic.high, 100);
  EXPECT_EQ(automatic.Ticks().back().label, "100");
  EXPECT_DOUBLE_EQ(automatic.Shown(field[1], 48), 25);
}

}  // namespace
}  // namespace tools::figure
