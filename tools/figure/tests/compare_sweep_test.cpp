// The compare and sweep figures read back from their PNGs: each map is its
// run, all on one scale, and the difference map shows where they differ.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "figure_reading.h"
#include "test_support/barrier_files.h"
#include "test_support/files.h"
#include "test_support/rgb_image.h"
#include "tools/figure/colours.h"
#include "tools/figure/figure.h"

namespace tools::figure {
namespace {

// Runs a compare figure and the field files of both barriers on their own.
struct Compared {
  test_support::RgbImage image;
  // Planned by the test itself, not read from the program; it says where in the image each map
  // square should lie.
  figure::Layout layout;
  // A's values come from the compare run's own field file, B's from a separate run of that
  // barrier.
  std::vector<double> a;
  std::vector<double> b;
};

// Gives nothing only when the image cannot be read, so callers must check before using it. Both
// runs use wavelength 3 and distance 25; with other values for B alone, its field would no longer
// be the one drawn in the comparison.
std::optional<Compared> Compare(const fs::path& dir, const std::string& a, const std::string& b,
                                const std::string& contrast) {
  const auto run = Render({"--wavelength", "3", "--distance", "25", "--preset", a, "--compare", b,
                           "--figure", (dir / "compare.png").string(), "--field",
                           (dir / "a.csv").string(), "--contrast", contrast});
  // EXPECT rather than ASSERT, since a fatal assertion returns without a value and works only in
  // functions that return void. A failed run is recorded here and the function goes on.
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  const auto alone = Render({"--wavelength", "3", "--distance", "25", "--preset", b, "--field",
                             (dir / "b.csv").string()});
  EXPECT_EQ(alone.exit_status, 0) << alone.errors;
  auto image = test_support::ReadPng(dir / "compare.png");
  if (!image) return std::nullopt;
  const figure::Layout layout = figure::PlanLayout(
      WithRuns({.kind = figure::Kind::kCompare, .runs = 2}, {{.preset = a}, {.preset = b}}));
  // If the planned size differs from the image's, the squares would be looked up at wrong pixels,
  // so this failure explains those that follow it.
  EXPECT_EQ(image->width, layout.pixel_width);
  EXPECT_EQ(image->height, layout.pixel_height);
  return Compared{*image, layout, ReadField(dir / "a.csv"), ReadField(dir / "b.csv")};
}

TEST(CompareFigure, TheSameBarrierTwiceDiffersNowhere) {
  const test_support::TempDirectory scratch;
  const auto compared = Compare(scratch.path(), "ring", "ring", "sqrt");
  ASSERT_TRUE(compared.has_value());
  const Compared& c = *compared;
  // The difference map is optional in the layout and is dereferenced below, so the test must stop
  // here without it.
  ASSERT_TRUE(c.layout.difference.has_value());
  const int open = OpenCells("ring");
  // A's field alone gives the scale, as B is the same barrier and cannot widen it. Both maps are
  // then held against A's values, so B's map has to match A's field too.
  const ExpectedScale scale = ScaleOver("sqrt", {c.a}, {open});
  std::string first_wrong;
  for (const figure::Box& map : c.layout.maps) {
    EXPECT_EQ(WrongSquares(
                  c.image, c.layout, map,
                  [&](int i, int j, figure::Rgb8 seen) {
                    return ColourFits(figure::Colormap::kGrey, scale.Place(At(c.a, i, j), open),
                                      seen);
                  },
                  first_wrong),
              0)
        << first_wrong;
  }
  // Equal values must give exactly the middle colour of the diverging scale; this comparison
  // allows no tolerance, unlike a fit to a scale.
  const figure::Rgb8 zero = figure::DivergingColourOf(0);
  EXPECT_EQ(WrongSquares(
                c.image, c.layout, *c.layout.difference,
                [&](int, int, figure::Rgb8 seen) { return seen == zero; }, first_wrong),
            0)
      << first_wrong;
}

TEST(CompareFigure, BothMapsShareOneScale) {
  const test_support::TempDirectory scratch;
  const auto compared = Compare(scratch.path(), "double-slit", "square", "auto");
  ASSERT_TRUE(compared.has_value());
  const Compared& c = *compared;
  // The scale spans both fields, each in % of its own n^2: B's squares are
  // not drawn on B's own range.
  const std::vector<int> open = {OpenCells("double-slit"), OpenCells("square")};
  const ExpectedScale scale = ScaleOver("auto", {c.a, c.b}, open);
  // Makes sure the case can tell the two apart: if B alone reached the same top, a map wrongly
  // drawn on B's own range would pass as well.
  ASSERT_NE(scale.high, ScaleOver("auto", {c.b}, {open[1]}).high);
  std::string first_wrong;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<double>& field = k == 0 ? c.a : c.b;
    EXPECT_EQ(WrongSquares(
                  c.image, c.layout, c.layout.maps[k],
                  [&](int i, int j, figure::Rgb8 seen) {
                    return ColourFits(figure::Colormap::kGrey,
                                      scale.Place(At(field, i, j), open[k]), seen);
                  },
                  first_wrong),
              0)
        << "map " << k << ": " << first_wrong;
  }
  // The difference is signed: red where A is brighter, blue where B is.
  const auto& box = *c.layout.difference;
  int reds = 0;
  int blues = 0;
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      const figure::Rgb8 seen = ToRgb8(c.image.At(static_cast<int>(c.layout.PixelX(box, i)),
                                                  static_cast<int>(c.layout.PixelY(box, j))));
      // Both sides become percentages before they are subtracted, since raw values of barriers
      // with different n are not comparable.
      const double d = PercentOf(At(c.a, i, j), open[0]) - PercentOf(At(c.b, i, j), open[1]);
      // Small differences are too pale to judge by red against blue, so those below a twentieth of
      // the scale's top are skipped: with a top of 40 %, those under 2 points.
      if (std::abs(d) < 0.05 * scale.high) continue;
      if (d > 0) reds += seen.red > seen.blue;
      if (d < 0) blues += seen.blue > seen.red;
      // For a negative difference this asks only that red does not exceed blue; the count of blues
      // above tells whether blue really leads somewhere.
      EXPECT_EQ(d > 0, seen.red > seen.blue) << i << ", " << j;
    }
  }
  // Without these two the loop could pass by skipping every square, or by meeting differences of
  // one sign only.
  EXPECT_GT(reds, 0);
  EXPECT_GT(blues, 0);
}

TEST(SweepFigure, EachPanelIsItsRunOnOneScale) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  // Both ends of the sweep count, so 3:4:0.5 makes three panels: 3, 3.5 and 4. The wavelength is
  // not given separately because the sweep sets it.
  const auto run =
      Render({"--distance", "25", "--preset", "double-slit", "--sweep", "wavelength=3:4:0.5",
              "--figure", (dir / "sweep.png").string(), "--colormap", "inferno"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  std::vector<std::vector<double>> fields;
  // The same three wavelengths, each run alone in the order of the panels, so that fields[k]
  // belongs to maps[k].
  for (const char* wavelength : {"3", "3.5", "4"}) {
    const fs::path csv = dir / (std::string(wavelength) + ".csv");
    ASSERT_EQ(Render({"--wavelength", wavelength, "--distance", "25", "--preset", "double-slit",
                      "--field", csv.string()})
                  .exit_status,
              0);
    fields.push_back(ReadField(csv));
  }
  const auto image = test_support::ReadPng(dir / "sweep.png");
  ASSERT_TRUE(image.has_value());
  const figure::Layout layout = figure::PlanLayout(
      WithRuns({.kind = figure::Kind::kSweep, .runs = 3}, {{"double-slit", 3, 25, "λ 3"},
                                                           {"double-slit", 3.5, 25, "λ 3.5"},
                                                           {"double-slit", 4, 25, "λ 4"}}));
  // Fatal, because the loop below indexes the maps by the number of fields.
  ASSERT_EQ(layout.maps.size(), 3U);
  ASSERT_EQ(image->height, layout.pixel_height);
  const int open = OpenCells("double-slit");
  // One range over all three fields: a panel scaled to its own range would show other colours
  // wherever that range differs. The barrier stays the same, so its open cells are simply repeated
  // for each field.
  const ExpectedScale scale = ScaleOver("auto", fields, {open, open, open});
  for (std::size_t k = 0; k < fields.size(); ++k) {
    std::string first_wrong;
    EXPECT_EQ(WrongSquares(
                  *image, layout, layout.maps[k],
                  [&](int i, int j, figure::Rgb8 seen) {
                    return ColourFits(figure::Colormap::kInferno,
                                      scale.Place(At(fields[k], i, j), open), seen);
                  },
                  first_wrong),
              0)
        << "panel " << k << ": " << first_wrong;
  }
}

TEST(SweepFigure, ThirtySixPanelsFitASheet) {
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "sheet.png";
  // From 5 to 40 in steps of 1, both ends included, gives 40 − 5 + 1 = 36 panels.
  const auto run = Render({"--wavelength", "3", "--preset", "grating", "--sweep", "distance=5:40:1",
                           "--figure", png.string(), "--width", "900"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  std::vector<RunOf> runs;
  for (int distance = 5; distance <= 40; ++distance) {
    runs.push_back({"grating", 3, static_cast<double>(distance), "D " + std::to_string(distance)});
  }
  // The width has to be the one passed to the program, as the planned height is compared with the
  // image's. Only sizes and the number of maps are checked here, no colours.
  const figure::Layout layout =
      figure::PlanLayout(WithRuns({.kind = figure::Kind::kSweep, .runs = 36, .width = 900}, runs));
  EXPECT_EQ(layout.maps.size(), 36U);
  EXPECT_EQ(image->width, 900);
  EXPECT_EQ(image->height, layout.pixel_height);
}

// Every map square of an SVG (its only even-odd fills) asks for crisp edges,
// in every panel, and nothing else does.
TEST(SweepFigure, EverySquareOfAnSvgHasCrispEdges) {
  const test_support::TempDirectory scratch;
  const fs::path svg = scratch.path() / "sweep.svg";
  const auto run = Render({"--distance", "25", "--preset", "double-slit", "--sweep",
                           "wavelength=3:4:0.5", "--figure", svg.string()});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::string text = test_support::ReadFile(svg);
  // Counts by searching on from one character after each find, so the text is scanned to its end
  // and a match is counted once.
  const auto count = [&](const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++found;
    }
    return found;
  };
  const std::size_t squares = count("fill-rule:evenodd;");
  // With no squares at all the equalities below would hold as 0 = 0, so at least one path for each
  // of the three panels is required first.
  EXPECT_GE(squares, 3U) << "a path of squares in each panel";
  // The two properties must stand side by side in this order. Equal counts mean that every
  // even-odd fill has crisp edges; the next count then leaves no crispEdges over for anything
  // else.
  EXPECT_EQ(count("shape-rendering:crispEdges;fill-rule:evenodd;"), squares);
  EXPECT_EQ(count("crispEdges"), squares);
}

}  // namespace
}  // namespace tools::figure
