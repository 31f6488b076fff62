// The figures of diffraction-render, read back as a user would get them: the
// PNG's pixels at the centres of the map's squares (placed by the figure's
// layout), the SVG's profile line, the PDF through pdftoppm, and the intensity
// model drawn.
#include "tools/figure/figure.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <numbers>
#include <optional>
#include <ostream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "barriers/presets.h"
#include "field/field_models.h"
#include "test_support/barrier_files.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/rgb_image.h"
#include "tools/figure/colours.h"

namespace tools::figure {
namespace {

using test_support::OneCellBarrier;

namespace fs = std::filesystem;

// The path comes from a macro defined outside this code, so the tests run the built program as a
// child process and do not call its drawing code for the figures.
const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;
// Points along one side of the field. The field vectors hold kPoints * kPoints = 10,000 values,
// and i and j both run from 1 to kPoints, not from 0.
constexpr int kPoints = 100;

// Passes the arguments as separate strings and `input` as the child's standard input, which
// matters for runs with "--aperture -". Callers check exit_status before they read any file the
// run should have written, and stream `errors` into the failure message.
test_support::ChildResult Render(const std::vector<std::string>& arguments,
                                 const std::string& input = "") {
  return test_support::RunToEnd(kProgram, arguments, input);
}

// The exact values of a run's field file, from the six bytes of each row,
// decoded here on their own: (i, j) at (i - 1) * 100 + (j - 1).
std::vector<double> ReadField(const fs::path& csv) {
  // -1 marks a point that no row has filled. The decoder below drops the sign bit, so a decoded
  // value is zero or positive and cannot be mistaken for the mark.
  std::vector<double> field(kPoints * kPoints, -1);
  std::istringstream in(test_support::ReadFile(csv));
  std::string line;
  // The first line is the column heading and is thrown away.
  std::getline(in, line);
  while (std::getline(in, line)) {
    int i = 0;
    int j = 0;
    char hex[13] = {};
    // Keeps columns one, two and five, and skips the third and fourth. %12s leaves room in hex[13]
    // for the terminating zero. A row that does not give all three values is passed over, and its
    // point then shows up as a remaining -1 in the count at the end.
    if (std::sscanf(line.c_str(), "%d,%d,%*[^,],%*d,%12s", &i, &j, hex) != 3) continue;
    unsigned bytes[6];
    for (int k = 0; k < 6; ++k) std::sscanf(hex + 2 * k, "%2x", &bytes[k]);
    double value = 0;
    // A zero exponent byte means the value 0 whatever the other bytes hold, so the implied leading
    // 1 must not be added.
    if (bytes[0] != 0) {
      double fraction = 0;
      for (int k = 1; k <= 5; ++k) {
        // Bytes 1 to 5 are the fraction, least significant first: byte 1 is scaled by 2^-39 and
        // byte 5 by 2^-7. The top bit of byte 5 is the sign and is masked off, which keeps the
        // fraction below 1.
        fraction += std::ldexp(k == 5 ? bytes[k] & 0x7F : bytes[k], 8 * (k - 1) - 39);
      }
      // The exponent byte is biased by 129 for a mantissa of the form 1.f. For example
      // 820000000040 has exponent 0x82 = 130 and fraction 64/128 = 0.5, giving 1.5 * 2 = 3, and
      // 810000000000 gives exactly 1.
      value = std::ldexp(1 + fraction, static_cast<int>(bytes[0]) - 129);
    }
    field[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))] = value;
  }
  // Catches missing rows and rows that did not parse. It is an EXPECT because this function
  // returns a value, and the fatal ASSERT macros only work in functions returning void.
  EXPECT_EQ(std::count(field.begin(), field.end(), -1.0), 0) << csv;
  return field;
}

// Takes one-based i and j with j running fastest, the same order ReadField stores: (1, 1) is
// element 0, (1, 2) is element 1, (2, 1) is element 100 and (100, 100) is element 9999. There is
// no range check.
double At(const std::vector<double>& field, int i, int j) {
  return field[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))];
}

int OpenCells(const char* preset) {
  const barriers::Preset* found = barriers::FindPreset(preset);
  EXPECT_NE(found, nullptr) << preset;
  int count = 0;
  // Adds the comparison itself, 1 for an open cell and 0 otherwise. The result is the n whose
  // square is the full intensity in the "share" contrast and in the profile's percentages.
  for (const auto cell : found->barrier) count += cell == 1;
  return count;
}

// The place of a value on the colour map, worked out here from what each
// contrast promises, over the range of `fields`.
struct ExpectedScale {
  std::string contrast;
  double low = 0;
  double high = 0;
  // Returns 0 for the bottom of the colour map and 1 for the top. Only "share" uses open_cells, so
  // callers with another contrast may pass 0; the others use low and high, which ScaleOver must
  // have filled. "auto" and "sqrt" divide by the width of the range and so need high above low.
  double Place(double field, int open_cells) const {
    // The cast comes before the multiplication, so n * n is worked out as a double and cannot
    // overflow an int.
    if (contrast == "share") return field / (static_cast<double>(open_cells) * open_cells);
    if (contrast == "auto") return (field - low) / (high - low);
    if (contrast == "sqrt")
      return (std::sqrt(field) - std::sqrt(low)) / (std::sqrt(high) - std::sqrt(low));
    // The log scale covers six decades below the highest value, and anything lower, zero included,
    // is lifted to the floor and lands at 0. With high = 1000 the floor is 0.001, so a value of 1
    // lies at log10(1000) / 6 = 0.5.
    const double floor = 1e-6 * high;  // log
    return std::log10(std::max(field, floor) / floor) / 6;
  }
};

// Passing one field gives that run its own range; passing several gives the common range that the
// panels of a compare or sweep figure are drawn on.
ExpectedScale ScaleOver(const std::string& contrast,
                        const std::vector<std::vector<double>>& fields) {
  // Starting from the infinities lets the first value set both ends, with no assumption about how
  // large or small the values are.
  ExpectedScale scale{contrast, std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
  for (const auto& field : fields) {
    for (const double value : field) {
      scale.low = std::min(scale.low, value);
      scale.high = std::max(scale.high, value);
    }
  }
  return scale;
}

// Turns a pixel read from a PNG into the colour type of the figure's tables, so that the two can
// be compared with ==.
figure::Rgb8 ToRgb8(platform::Rgb pixel) {
  return {pixel.r, pixel.g, pixel.b};
}

// The colour at place t, or one step either side when t lies within
// rounding of the boundary between two entries.
bool ColourFits(figure::Colormap map, double t, figure::Rgb8 seen) {
  // A place outside 0 to 1 takes the colour at the nearer end of the map. The 256 entries are 0 to
  // 255, hence the factor 255.
  const double step = std::clamp(t, 0.0, 1.0) * 255;
  const int nearest = static_cast<int>(std::lround(step));
  if (figure::ColourAtIndex(map, nearest) == seen) return true;
  // Distance of the fractional part from one half, where rounding switches entries. At t = 0.5 the
  // step is 127.5 and lround picks 128; the distance is 0, so 127 is accepted as well, since a
  // tiny difference in the drawn value could have rounded down.
  const double from_half = std::abs(step - std::floor(step) - 0.5);
  // Away from a boundary, one entry off is a real error, so the neighbours are not tried.
  if (from_half > 1e-6) return false;
  return figure::ColourAtIndex(map, nearest - 1) == seen ||
         figure::ColourAtIndex(map, nearest + 1) == seen;
}

// How many of the map's 10,000 square centres do not show `expected`.
template <typename Expected>
int WrongSquares(const test_support::RgbImage& image, const figure::Layout& layout,
                 const figure::Box& map, Expected expected, std::string& first_wrong) {
  int wrong = 0;
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      // floor gives the pixel that contains the square's centre. The layout must be planned with
      // the same kind, width and number of runs as the image, or these positions point at other
      // squares.
      const int x = static_cast<int>(std::floor(layout.PixelX(map, i)));
      const int y = static_cast<int>(std::floor(layout.PixelY(map, j)));
      const figure::Rgb8 seen = ToRgb8(image.At(x, y));
      if (!expected(i, j, seen)) {
        // Only the first mismatch is described, while all are counted. `first_wrong` is left
        // untouched when everything matches, so a caller that reuses the string across maps still
        // gets text from the failing one.
        if (wrong++ == 0) {
          first_wrong = "(" + std::to_string(i) + ", " + std::to_string(j) + ") shows " +
                        std::to_string(seen.red) + "," + std::to_string(seen.green) + "," +
                        std::to_string(seen.blue);
        }
      }
    }
  }
  return wrong;
}

figure::Colormap ColormapNamed(const std::string& name) {
  static const std::map<std::string, figure::Colormap> kMaps = {
      {"grey", figure::Colormap::kGrey},       {"viridis", figure::Colormap::kViridis},
      {"inferno", figure::Colormap::kInferno}, {"magma", figure::Colormap::kMagma},
      {"cividis", figure::Colormap::kCividis},
  };
  // at() throws for a name that is not in the table, so a misspelt test case fails loudly instead
  // of testing some default map.
  return kMaps.at(name);
}

// The wavelength and distance stay as text because they go to the command line exactly as written.
struct MapCase {
  std::string contrast;
  std::string colormap;
  std::string preset;
  std::string wavelength;
  std::string distance;
};

// GoogleTest finds this by argument-dependent lookup and uses it to print a failing case in words;
// it has to stay in the namespace of MapCase for that.
void PrintTo(const MapCase& c, std::ostream* out) {
  *out << c.preset << " at lambda " << c.wavelength << ", D " << c.distance << ", " << c.contrast
       << " on " << c.colormap;
}

class MapColours : public ::testing::TestWithParam<MapCase> {};

// One run writes both the picture and the field file, so the two describe the same computation.
// Each square's expected colour is derived from the file's value through ScaleOver, Place and
// ColourFits, which leaves the program's own scaling out of the expectation.
TEST_P(MapColours, EachSquareShowsItsPointsValue) {
  const MapCase& c = GetParam();
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "figure.png";
  const fs::path csv = scratch.path() / "field.csv";
  const auto run = Render({"--wavelength", c.wavelength, "--distance", c.distance, "--preset",
                           c.preset, "--figure", png.string(), "--field", csv.string(),
                           "--contrast", c.contrast, "--colormap", c.colormap, "--width", "1300"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  // With both results going to files, nothing may appear on standard output.
  EXPECT_EQ(run.output, "");
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const figure::Layout layout = figure::PlanLayout({.kind = figure::Kind::kSingle, .width = 1300});
  // The sizes are asserted before any pixel is looked at, because the positions taken from the
  // layout only hold in an image of exactly that size.
  ASSERT_EQ(image->width, layout.pixel_width);
  ASSERT_EQ(image->height, layout.pixel_height);

  const std::vector<double> field = ReadField(csv);
  const ExpectedScale scale = ScaleOver(c.contrast, {field});
  const int open = OpenCells(c.preset.c_str());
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

// The five cases cover all four contrasts and all five colour maps. The generated test names, such
// as auto_viridis and auto_magma, must differ from each other, so a new case needs a pair of
// contrast and map not yet in the list.
INSTANTIATE_TEST_SUITE_P(, MapColours,
                         ::testing::Values(MapCase{"share", "grey", "double-slit", "3", "25"},
                                           MapCase{"auto", "viridis", "grating", "4", "30"},
                                           MapCase{"sqrt", "inferno", "single-slit", "100", "50"},
                                           MapCase{"log", "cividis", "pinhole", "2.5", "10"},
                                           MapCase{"auto", "magma", "open", "3", "25"}),
                         [](const auto& param_info) {
                           return param_info.param.contrast + "_" + param_info.param.colormap;
                         });

// The vertices of every path of the SVG drawn as one line of straight segments.
std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
  // Matches one path command with its first pair of coordinates. Any further pairs of a C command
  // are not captured, which does no harm since a path with a curve is rejected below.
  const std::regex vertex(R"(([MLCZ]) ?(-?[0-9.e+-]+)? ?(-?[0-9.e+-]+)?)");
  std::vector<std::vector<std::pair<double, double>>> lines;
  // Each path's data, found by hand: a map's paths are far too long for a
  // regular expression over the whole tag.
  for (std::size_t at = svg.find("<path "); at != std::string::npos;
       at = svg.find("<path ", at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::size_t data = svg.find(" d=\"M ", at);
    // The search for the data starts at this tag but may run on into a later one; a hit beyond the
    // closing '>' belongs to another path and is ignored.
    if (data == std::string::npos || data > end) continue;
    // The offset 4 skips the space, d, = and opening quote, so the text starts at the M and ends
    // before the closing quote.
    const std::string d = svg.substr(data + 4, svg.find('"', data + 4) - data - 4);
    std::vector<std::pair<double, double>> points;
    bool straight = true;
    for (auto p = std::sregex_iterator(d.begin(), d.end(), vertex); p != std::sregex_iterator();
         ++p) {
      const std::string op = (*p)[1];
      // Curves, closed shapes and paths with a second M are not a single open line. For example "M
      // 1 2 L 3 4" is kept with two points, while "M 1 2 L 3 4 Z" is dropped.
      if (op == "C" || op == "Z" || (op == "M" && !points.empty())) straight = false;
      if ((*p)[2].matched && (*p)[3].matched) {
        points.emplace_back(std::stod((*p)[2]), std::stod((*p)[3]));
      }
    }
    if (straight && points.size() >= 2) lines.push_back(points);
  }
  return lines;
}

// `line` is the option's text, and `row` and `index` repeat it in a form the test can compute
// with, so the three must agree: "row=30" goes with true and 30.
struct ProfileCase {
  std::string line;  // row=J or column=I
  bool row;
  int index;
  std::string preset;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.preset << " along " << c.line;
}

class ProfileLine : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileLine, FollowsTheFieldFile) {
  const ProfileCase& c = GetParam();
  const test_support::TempDirectory scratch;
  const fs::path svg = scratch.path() / "figure.svg";
  const fs::path csv = scratch.path() / "field.csv";
  const auto run = Render({"--wavelength", "3", "--distance", "25", "--preset", c.preset,
                           "--figure", svg.string(), "--field", csv.string(), "--profile", c.line});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::vector<double> field = ReadField(csv);
  const double most = std::pow(OpenCells(c.preset.c_str()), 2);
  std::vector<double> percents;
  for (int k = 1; k <= kPoints; ++k) {
    // A row keeps j fixed at the index and lets i run; a column keeps i fixed and lets j run. The
    // values are percentages of n^2, the intensity with all n open cells in step.
    percents.push_back(100 * (c.row ? At(field, k, c.index) : At(field, c.index, k)) / most);
  }
  // The top of the plot's axis follows from the largest percentage, so it has to be found before
  // any y in the drawing can be turned back into a percentage.
  const double top = figure::ProfileTop(*std::max_element(percents.begin(), percents.end()));
  const figure::Layout layout = figure::PlanLayout(
      {.kind = figure::Kind::kSingle, .profile = true, .format = figure::Format::kSvg});
  ASSERT_TRUE(layout.profile.has_value());
  const figure::Box plot = *layout.profile;

  // y grows downwards in the SVG, so the plot's bottom edge is 0 percent and its top edge is
  // `top`.
  auto percent_of = [&](double y) { return (plot.Bottom() - y) / plot.height * top; };

  // The profile is the one line whose vertices all stand at the squares'
  // centres along the plot, from the first to the last. Cairo leaves out a
  // vertex that lies on the straight line through its neighbours.
  std::vector<std::pair<int, double>> drawn;  // k, percent
  int lines_found = 0;
  for (const auto& line : Polylines(test_support::ReadFile(svg))) {
    std::vector<std::pair<int, double>> vertices;
    for (const auto& [x, y] : line) {
      // Undoes the placing of the squares. The centre of the first square lies half a square from
      // the left edge, giving 0.5 + 0.5 = 1, and the last gives 99.5 + 0.5 = 100. A vertex that is
      // not close to a whole number ends the loop early.
      const double k = (x - plot.x) / (plot.width / kPoints) + 0.5;
      if (std::abs(k - std::round(k)) > 1e-3) break;
      vertices.emplace_back(static_cast<int>(std::lround(k)), percent_of(y));
    }
    // An early break leaves fewer vertices than the line has, so the size test rejects it first.
    // Polylines returns lines of at least two points, so when the sizes agree front() and back()
    // exist.
    if (vertices.size() != line.size() || vertices.front().first != 1 ||
        vertices.back().first != kPoints) {
      continue;
    }
    ++lines_found;
    drawn = vertices;
  }
  // No match would leave nothing to check, and two would make it unclear which line is the
  // profile.
  ASSERT_EQ(lines_found, 1);
  // A line with few vertices would mean most points were only tested by interpolation, so at least
  // half of the 100 must be drawn.
  ASSERT_GE(drawn.size(), 50U);
  for (std::size_t v = 0; v < drawn.size(); ++v) {
    const auto [k, percent] = drawn[v];
    // k counts from 1 and `percents` from 0. The tolerance is a thousandth of the axis height, so
    // it scales with the plot.
    EXPECT_NEAR(percent, percents[static_cast<std::size_t>(k - 1)], 1e-3 * top) << k;
    if (v + 1 == drawn.size()) break;
    const auto [next_k, next_percent] = drawn[v + 1];
    // The squares must be met strictly from left to right; this also keeps next_k - k from being
    // zero in the division below.
    ASSERT_GT(next_k, k);
    for (int between = k + 1; between < next_k; ++between) {
      // Checks the points without a vertex against the straight line between their drawn
      // neighbours. With vertices at 10 and 13, point 11 lies a third of the way along and point
      // 12 two thirds.
      const double along = static_cast<double>(between - k) / (next_k - k);
      EXPECT_NEAR(percent + along * (next_percent - percent),
                  percents[static_cast<std::size_t>(between - 1)], 1e-3 * top)
          << "left out: " << between;
    }
  }
}

// The hyphen is taken out of the preset because GoogleTest allows only letters, digits and
// underscores in these names; the first case becomes Row30_doubleslit.
INSTANTIATE_TEST_SUITE_P(, ProfileLine,
                         ::testing::Values(ProfileCase{"row=30", true, 30, "double-slit"},
                                           ProfileCase{"column=44", false, 44, "double-slit"},
                                           ProfileCase{"row=1", true, 1, "open"}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.row ? "Row" : "Column") +
                                  std::to_string(param_info.param.index) + "_" +
                                  std::regex_replace(param_info.param.preset, std::regex("-"), "");
                         });

// A single open cell has nothing to interfere with, so its intensity is 1 at each point whatever
// the cell, wavelength or distance. The model is checked directly first, then through the program
// with the same cell sent over standard input.
TEST(IntensityModel, OneOpenCellGivesOneEverywhere) {
  state::ApertureGrid one;
  one(7, 13) = 1;
  for (const double value : ::field::IntensityField(one, 3.3, 12)) {
    ASSERT_NEAR(value, 1, 1e-12);
  }

  // In the figure every square is the top of the map under the share of n^2.
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "one.png";
  const auto run =
      Render({"--wavelength", "3.3", "--distance", "12", "--aperture", "-", "--figure",
              png.string(), "--model", "intensity", "--contrast", "share", "--colormap", "viridis"},
             OneCellBarrier(7, 13));
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const figure::Layout layout = figure::PlanLayout({.kind = figure::Kind::kSingle});
  std::string first_wrong;
  // With n = 1 the share is 1 / 1^2 = 1, the last entry of the map, so the comparison is exact and
  // needs no allowance for rounding.
  const figure::Rgb8 top = figure::ColourAtIndex(figure::Colormap::kViridis, 255);
  EXPECT_EQ(WrongSquares(
                *image, layout, layout.maps[0],
                [&](int, int, figure::Rgb8 seen) { return seen == top; }, first_wrong),
            0)
      << first_wrong;
}

// Runs a compare figure and the field files of both barriers on their own.
struct Compared {
  test_support::RgbImage image;
  figure::Layout layout;
  std::vector<double> a;
  std::vector<double> b;
};

std::optional<Compared> Compare(const fs::path& dir, const std::string& a, const std::string& b,
                                const std::string& contrast) {
  // The field file of a compare run is read as barrier A's, so B needs the separate run below with
  // the same wavelength and distance.
  const auto run = Render({"--wavelength", "3", "--distance", "25", "--preset", a, "--compare", b,
                           "--figure", (dir / "compare.png").string(), "--field",
                           (dir / "a.csv").string(), "--contrast", contrast});
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  const auto alone = Render({"--wavelength", "3", "--distance", "25", "--preset", b, "--field",
                             (dir / "b.csv").string()});
  EXPECT_EQ(alone.exit_status, 0) << alone.errors;
  auto image = test_support::ReadPng(dir / "compare.png");
  // Only an unreadable picture gives an empty result. The other failures are recorded and the
  // function goes on, so callers need to check the optional but not repeat the exit status checks.
  if (!image) return std::nullopt;
  const figure::Layout layout = figure::PlanLayout({.kind = figure::Kind::kCompare, .runs = 2});
  EXPECT_EQ(image->width, layout.pixel_width);
  EXPECT_EQ(image->height, layout.pixel_height);
  return Compared{*image, layout, ReadField(dir / "a.csv"), ReadField(dir / "b.csv")};
}

TEST(CompareFigure, TheSameBarrierTwiceDiffersNowhere) {
  const test_support::TempDirectory scratch;
  const auto compared = Compare(scratch.path(), "ring", "ring", "sqrt");
  ASSERT_TRUE(compared.has_value());
  const Compared& c = *compared;
  ASSERT_TRUE(c.layout.difference.has_value());
  // A's field alone sets the range here, because both sides are the same barrier.
  const ExpectedScale scale = ScaleOver("sqrt", {c.a});
  const int open = OpenCells("ring");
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
  // The difference is zero at each point, so the whole third map must show exactly the diverging
  // scale's middle colour.
  const figure::Rgb8 zero = figure::DivergingColourOf(0);
  EXPECT_EQ(WrongSquares(
                c.image, c.layout, *c.layout.difference,
                [&](int, int, figure::Rgb8 seen) { return seen == zero; }, first_wrong),
            0)
      << first_wrong;
}

TEST(CompareFigure, BothMapsShareOneScale) {
  const test_support::TempDirectory scratch;
  const auto compared = Compare(scratch.path(), "double-slit", "single-slit", "auto");
  ASSERT_TRUE(compared.has_value());
  const Compared& c = *compared;
  // The scale spans both fields: B's squares are not drawn on B's own range.
  const ExpectedScale scale = ScaleOver("auto", {c.a, c.b});
  // Guards the test itself: if B held the highest value, drawing B on its own range could look the
  // same as drawing it on the shared one. The inequality means that A reaches higher.
  ASSERT_NE(scale.high, ScaleOver("auto", {c.b}).high);
  std::string first_wrong;
  for (std::size_t k = 0; k < 2; ++k) {
    const std::vector<double>& field = k == 0 ? c.a : c.b;
    EXPECT_EQ(WrongSquares(
                  c.image, c.layout, c.layout.maps[k],
                  [&](int i, int j, figure::Rgb8 seen) {
                    // The 0 stands where the count of open cells goes; "auto" does not use it.
                    return ColourFits(figure::Colormap::kGrey, scale.Place(At(field, i, j), 0),
                                      seen);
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
      const double d = At(c.a, i, j) - At(c.b, i, j);
      // Where the two differ by less than 5 percent of the highest value the colour is close to
      // neutral, and red against blue says little, so those points are left out.
      if (std::abs(d) < 0.05 * scale.high) continue;
      if (d > 0) reds += seen.red > seen.blue;
      if (d < 0) blues += seen.blue > seen.red;
      EXPECT_EQ(d > 0, seen.red > seen.blue) << i << ", " << j;
    }
  }
  // Without these two counts the test would also pass if no point had a large enough difference,
  // or if all the differences had the same sign.
  EXPECT_GT(reds, 0);
  EXPECT_GT(blues, 0);
}

TEST(SweepFigure, EachPanelIsItsRunOnOneScale) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  const auto run =
      Render({"--distance", "25", "--preset", "double-slit", "--sweep", "wavelength=3:4:0.5",
              "--figure", (dir / "sweep.png").string(), "--colormap", "inferno"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  std::vector<std::vector<double>> fields;
  // The sweep 3:4:0.5 includes both ends, so it stands for these three wavelengths, in this order
  // from the first panel on. Each is run again on its own to get its field.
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
  const figure::Layout layout = figure::PlanLayout({.kind = figure::Kind::kSweep, .runs = 3});
  ASSERT_EQ(layout.maps.size(), 3U);
  ASSERT_EQ(image->height, layout.pixel_height);
  // The run names no contrast, so this also pins "auto" as the default for a sweep. The range
  // spans all three fields.
  const ExpectedScale scale = ScaleOver("auto", fields);
  for (std::size_t k = 0; k < fields.size(); ++k) {
    std::string first_wrong;
    EXPECT_EQ(WrongSquares(
                  *image, layout, layout.maps[k],
                  [&](int i, int j, figure::Rgb8 seen) {
                    return ColourFits(figure::Colormap::kInferno,
                                      scale.Place(At(fields[k], i, j), 0), seen);
                  },
                  first_wrong),
              0)
        << "panel " << k << ": " << first_wrong;
  }
}

TEST(SweepFigure, ThirtySixPanelsFitASheet) {
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "sheet.png";
  // Both ends count: 5 to 40 in steps of 1 is 36 distances, the number of runs given to PlanLayout
  // below. Only the sheet's size and number of maps are checked, not its colours.
  const auto run = Render({"--wavelength", "3", "--preset", "grating", "--sweep", "distance=5:40:1",
                           "--figure", png.string(), "--width", "900"});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const figure::Layout layout =
      figure::PlanLayout({.kind = figure::Kind::kSweep, .runs = 36, .width = 900});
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
  const auto count = [&](const std::string& what) {
    std::size_t found = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
      ++found;
    }
    return found;
  };
  // The three counts work together. The second shows that each even-odd fill has the crisp-edges
  // property right before it, and the third that the property occurs nowhere else. The lower bound
  // of 3 keeps them from agreeing at zero.
  const std::size_t squares = count("fill-rule:evenodd;");
  EXPECT_GE(squares, 3U) << "a path of squares in each panel";
  EXPECT_EQ(count("shape-rendering:crispEdges;fill-rule:evenodd;"), squares);
  EXPECT_EQ(count("crispEdges"), squares);
}

TEST(PdfFigure, PdftoppmRendersItAtTheLayoutsSize) {
  // The conversion depends on an outside program, so a machine without it skips the test instead
  // of failing it.
  if (!test_support::HavePrograms({"pdftoppm"})) GTEST_SKIP() << "pdftoppm (poppler-utils) missing";
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  struct Case {
    std::vector<std::string> options;
    figure::Shape shape;
  };
  const std::vector<Case> cases = {
      {{"--profile", "column=20"}, {.kind = figure::Kind::kSingle, .profile = true}},
      {{"--compare", "pinhole"}, {.kind = figure::Kind::kCompare, .runs = 2}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {
        "--wavelength", "3",      "--distance", "25",
        "--preset",     "square", "--figure",   (dir / "figure.pdf").string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto run = Render(arguments);
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(test_support::ReadFile(dir / "figure.pdf").substr(0, 5), "%PDF-");
    test_support::ChildOptions pdftoppm;
    pdftoppm.program = *test_support::FindProgram("pdftoppm");
    // A PDF point is 1/72 inch, so 72 dpi makes the page's pixels comparable with the layout's
    // units. -singlefile leaves the page number out of the name, which is why page.png is read
    // below.
    pdftoppm.arguments = {
        "-r", "72", "-png", "-singlefile", (dir / "figure.pdf").string(), (dir / "page").string()};
    ASSERT_EQ(test_support::RunChild(pdftoppm).exit_status, 0);
    const auto page = test_support::ReadPng(dir / "page.png");
    ASSERT_TRUE(page.has_value());
    // The cases are const, so a copy takes the PDF format; the layout must be planned for the
    // format that was really written.
    figure::Shape shape = c.shape;
    shape.format = figure::Format::kPdf;
    const figure::Layout layout = figure::PlanLayout(shape);
    // One point a pixel at 72 dpi.
    EXPECT_NEAR(page->width, layout.width, 1);
    EXPECT_NEAR(page->height, layout.height, 1);
    // The map is drawn: its middle is not the white of the page.
    const figure::Box& map = layout.maps[0];
    // Samples halfway across the map but only 20 points below its top edge. Any colour but pure
    // white passes, so this shows that something was drawn there, not that it is right.
    const platform::Rgb middle =
        page->At(static_cast<int>(map.x + map.width / 2), static_cast<int>(map.y + 20));
    EXPECT_FALSE(middle.r == 255 && middle.g == 255 && middle.b == 255);
  }
}

// A run that stops writes no figure, leaves no temporary file and keeps the
// file that was there.
TEST(FigureStops, NoFigureAndNothingLeftBehind) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
  };
  // The list covers single runs, compares and sweeps. In the distance sweep the second step is
  // 2e19, the distance that stops a single run with the same status, 205. Two cases fail because
  // of the second barrier and not the first.
  const std::vector<Case> cases = {
      {{"--wavelength", "0", "--distance", "25", "--preset", "ring"}, 200},
      {{"--wavelength", "3", "--distance", "25", "--preset", "closed"}, 200},
      {{"--wavelength", "3", "--distance", "2e19", "--preset", "ring"}, 205},
      {{"--wavelength", "3x", "--distance", "25", "--preset", "ring"}, 106},
      {{"--wavelength", "3", "--distance", "25", "--preset", "ring", "--compare", "closed"}, 200},
      {{"--distance", "25", "--preset", "ring", "--sweep", "wavelength=0:1:0.5"}, 200},
      {{"--wavelength", "3", "--sweep", "distance=1e19:3e19:1e19", "--preset", "ring"}, 205},
      {{"--wavelength", "1e39", "--distance", "25", "--sweep", "presets"}, 106},
      {{"--wavelength", "3", "--distance", "25", "--preset", "ring", "--compare",
        "no-such-barrier.txt"},
       2},
  };
  for (const Case& c : cases) {
    for (const char* name : {"figure.png", "figure.svg"}) {
      // A fresh folder for each case and format, so the count of entries starts from the one file
      // written here.
      const test_support::TempDirectory scratch;
      const fs::path figure = scratch.path() / name;
      test_support::WriteFile(figure, "the user's own file");
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"--figure", figure.string()});
      const auto run = Render(arguments);
      EXPECT_EQ(run.exit_status, c.exit_status) << arguments[1] << " " << run.errors;
      EXPECT_EQ(test_support::ReadFile(figure), "the user's own file");
      int entries = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path())) ++entries;
      // The one entry is the user's file, whose content was compared above; a second would be a
      // temporary file the stopped run did not remove.
      EXPECT_EQ(entries, 1) << "left behind beside " << name;
    }
  }
}

TEST(FigureOutput, ReplacesTheFileOnlyWhenWritten) {
  const test_support::TempDirectory scratch;
  const fs::path figure = scratch.path() / "figure.svg";
  test_support::WriteFile(figure, "old");
  const auto run = Render(
      {"--wavelength", "3", "--distance", "25", "--preset", "ring", "--figure", figure.string()});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  // An SVG starts with the XML declaration, so these five characters show that the old text has
  // been replaced from the start of the file.
  EXPECT_EQ(test_support::ReadFile(figure).substr(0, 5), "<?xml");
  // Into a folder that is not there: a usage error before anything is computed.
  const auto missing = Render({"--wavelength", "3", "--distance", "25", "--preset", "ring",
                               "--figure", (scratch.path() / "no" / "f.png").string()});
  EXPECT_EQ(missing.exit_status, 2);
  EXPECT_NE(missing.errors.find("cannot write "), std::string::npos) << missing.errors;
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
      // The weights are those of Rec. 709 luminance, applied directly to the 8-bit values as a
      // measure of brightness.
      const double light = 0.2126 * c.red + 0.7152 * c.green + 0.0722 * c.blue;
      // Allows a dip of up to 1.5 between neighbouring entries, on a range of 0 to 255, since the
      // entries are whole numbers.
      EXPECT_GE(light, last - 1.5) << k;
      last = light;
    }
  }
  // The log scale's floor, and the ticks of its bar at whole decades.
  const figure::ColourScale log{figure::Contrast::kLog, 0, 1000};
  EXPECT_DOUBLE_EQ(log.Position(1000, 1), 1);
  EXPECT_DOUBLE_EQ(log.Position(1e-3, 1), 0);
  EXPECT_DOUBLE_EQ(log.Position(0, 1), 0);
  EXPECT_NEAR(log.Position(1, 1), 0.5, 1e-12);
  EXPECT_EQ(log.Ticks().size(), 7U);
  EXPECT_EQ(log.Ticks().front().label, "10⁻³");
  // A flat field does not divide by zero.
  const figure::ColourScale flat{figure::Contrast::kAuto, 5, 5};
  EXPECT_EQ(flat.Position(5, 1), 0);
  EXPECT_EQ(figure::DivergingColourOf(0), (figure::Rgb8{247, 247, 247}));
}

// The title's Fresnel number is that of the open cells' own extent, named
// by its regime; D 0 makes it infinite, printed as such.
TEST(Title, FresnelNumberOfTheOpenCellsAndItsRegime) {
  struct Case {
    const char* preset;
    double wavelength;
    double distance;
    std::string text;
  };
  // For one preset the number times wavelength times distance is constant: 36 for the double slit,
  // as 36 / (3 * 1.2) = 10 and 36 / (3 * 1) = 12. The cases sit at the limits of the regimes: 0.1
  // and 10 still count as Fresnel, 0.05 and 12 do not. 1 / 9.9 shows the rounding to three digits.
  for (const Case& c :
       {Case{"pinhole", 1, 10, "N_F 0.1 (Fresnel)"}, Case{"pinhole", 1, 9.9, "N_F 0.101 (Fresnel)"},
        Case{"pinhole", 2, 10, "N_F 0.05 (Fraunhofer)"},
        Case{"double-slit", 3, 1.2, "N_F 10 (Fresnel)"},
        Case{"double-slit", 3, 1, "N_F 12 (geometric shadow)"},
        Case{"open", 100, 50, "N_F 0.02 (Fraunhofer)"},
        Case{"open", 3, 0, "N_F ∞ (geometric shadow)"}}) {
    figure::RunMap run;
    run.barrier = barriers::FindPreset(c.preset)->barrier;
    run.wavelength = c.wavelength;
    run.distance = c.distance;
    EXPECT_EQ(figure::FresnelText(run), c.text) << c.preset << " " << c.distance;
  }
}

// The README's gallery commands: each "build/diffraction-render ... --figure
// docs/NAME.png" with its continuation lines, and NAME.
std::vector<std::pair<std::vector<std::string>, std::string>> GalleryCommands(
    const std::string& readme) {
  std::vector<std::pair<std::vector<std::string>, std::string>> commands;
  std::istringstream lines(readme);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines indented by four spaces, Markdown's code block, are taken as commands; the
    // program's name in running text is passed over.
    if (!line.starts_with("    build/diffraction-render ")) continue;
    std::string command = line;
    // Joins continuation lines: the trailing backslash is removed and the next line appended, as
    // long as the joined text still ends in a backslash.
    while (!command.empty() && command.back() == '\\' && std::getline(lines, line)) {
      command.pop_back();
      command += line;
    }
    std::istringstream words(command);
    std::vector<std::string> arguments;
    std::string word;
    // The first word is dropped because Render supplies the program itself. Words are split at
    // white space only, so quotes in a command would not be understood as a shell does.
    words >> word;  // the program
    std::string figure;
    while (words >> word) {
      if (!arguments.empty() && arguments.back() == "--figure") figure = word;
      arguments.push_back(word);
    }
    // Commands without --figure leave the name empty and are dropped here, as are those that write
    // somewhere else.
    if (figure.starts_with("docs/figure-")) commands.emplace_back(arguments, figure);
  }
  return commands;
}

TEST(Gallery, TheReadmesCommandsMakeItsPictures) {
  const std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  const auto commands = GalleryCommands(readme);
  // If the README's layout changed so that no command was recognised, the loop below would pass
  // without testing anything; this minimum prevents that.
  ASSERT_GE(commands.size(), 4U);
  const test_support::TempDirectory scratch;
  // Taken by value, since the arguments are edited below.
  for (auto [arguments, figure] : commands) {
    EXPECT_NE(readme.find("](" + figure + ")"), std::string::npos) << figure << " is not shown";
    const fs::path made = scratch.path() / fs::path(figure).filename();
    // Sends the picture to the scratch folder, so the test compares against the committed picture
    // and does not overwrite it.
    std::replace(arguments.begin(), arguments.end(), figure, made.string());
    const auto run = Render(arguments);
    ASSERT_EQ(run.exit_status, 0) << figure << ": " << run.errors;
    const auto expected = test_support::ReadPng(fs::path(DIFFRACTION_SOURCE_DIR) / figure);
    const auto actual = test_support::ReadPng(made);
    ASSERT_TRUE(expected && actual) << figure;
    ASSERT_EQ(actual->width, expected->width) << figure;
    ASSERT_EQ(actual->height, expected->height) << figure;
    // The same picture; the text may be set a hair differently by another
    // version of the font libraries.
    std::size_t differing = 0;
    // Equal width and height were asserted just above, so both images have the same number of
    // pixels and one index serves for both.
    for (std::size_t k = 0; k < actual->pixels.size(); ++k) {
      differing += !(actual->pixels[k] == expected->pixels[k]);
    }
    // Fewer than one pixel in 50 may differ: in a picture of 1,000,000 pixels, at most 19,999.
    EXPECT_LT(differing, actual->pixels.size() / 50) << figure << ": " << differing << " pixels";
  }
}

}  // namespace
}  // namespace tools::figure
