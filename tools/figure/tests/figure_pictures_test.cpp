// The figures' pictures where they used to go wrong: an SVG map that a
// viewer blends, an arrowhead on a caption, a sheet whose numbers are
// infinite, and the new pieces, the phase sheet and the far-field curve,
// held against values worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <filesystem>
#include <limits>
#include <numbers>
#include <regex>
#include <string>
#include <vector>

#include "barriers/presets.h"
#include "figure_reading.h"
#include "test_support/barrier_files.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/rgb_image.h"
#include "tools/figure/colours.h"
#include "tools/figure/figure.h"

namespace tools::figure {
namespace {

// Counts what a directory holds, so that a test can tell whether a run left anything beside its
// figure.
int Entries(const fs::path& dir) {
  int entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
  return entries;
}

// A sheet whose distance is 0, or rounds to 0, has an infinite Fresnel
// number: it is drawn, as PNG and SVG, with "∞" for it.
TEST(FigureNumbers, SheetsAtDistanceZeroAreDrawn) {
  // Three ways to reach zero: as the first of eleven distances, as the only one, and as a value
  // too small to stay above zero once rounded.
  for (const char* sweep : {"distance=0:100:10", "distance=0:0:1", "distance=1e-39:1e-39:1"}) {
    for (const char* name : {"s.png", "s.svg"}) {
      const test_support::TempDirectory scratch;
      const fs::path figure = scratch.path() / name;
      const auto run = Render({"--sweep", sweep, "--wavelength", "5", "--preset", "double-slit",
                               "--figure", figure.string()});
      EXPECT_EQ(run.exit_status, 0) << sweep << " " << name << ": " << run.errors;
      EXPECT_TRUE(fs::exists(figure)) << sweep << " " << name;
      // The figure alone; a second entry would be a temporary file.
      EXPECT_EQ(Entries(scratch.path()), 1) << "left behind with " << sweep;
    }
  }
}

TEST(FigureNumbers, EveryNumberIsFiniteOrInfinity) {
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    double value;
    std::string text;
  };
  // Edge cases of the formatting. 99960 keeps four digits, while 999600 rounds to 1·10⁶, so the
  // exponent has to go up when the digits round over. 4.9e-324 is the smallest positive double.
  // Minus infinity has a true minus sign, but a finite negative number keeps the hyphen.
  for (const Case& c :
       {Case{kInfinity, "∞"}, Case{-kInfinity, "−∞"},
        Case{std::numeric_limits<double>::quiet_NaN(), "–"}, Case{0, "0"}, Case{0.48, "0.48"},
        Case{1e60, "1·10⁶⁰"}, Case{99960, "9.996e+04"}, Case{999600, "1·10⁶"},
        Case{4.9e-324, "4.94·10⁻³²⁴"}, Case{-2.5e-7, "-2.5·10⁻⁷"}}) {
    EXPECT_EQ(ShortNumber(c.value), c.text) << c.value;
  }
}

// N_F in three significant digits, whatever its size, trailing zeros kept.
TEST(ThreeDigits, AlwaysThreeSignificantDigits) {
  struct Case {
    double value;
    const char* text;
  };
  for (const Case& c :
       {Case{0.48, "0.480"}, Case{20, "20.0"}, Case{1.2345, "1.23"}, Case{0.013333, "0.0133"},
        Case{0.0034, "0.00340"}, Case{123.4, "123"}, Case{9.996, "10.0"}, Case{12345, "1.23·10⁴"},
        Case{0, "0.00"}, Case{std::numeric_limits<double>::infinity(), "∞"}}) {
    EXPECT_EQ(ThreeDigits(c.value), c.text) << c.value;
  }
}

// Bars are labelled in round numbers: a square-root bar by the squares of
// round roots, a difference bar by round steps either side of 0.
TEST(BarTicks, RoundNumbersOnEveryBar) {
  const ColourScale sqrt_scale{Contrast::kSqrt, 0, 2168.8};
  std::vector<std::string> labels;
  for (const auto& tick : sqrt_scale.Ticks()) labels.push_back(tick.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"0", "100", "400", "900", "1600"}));
  labels.clear();
  for (const auto& tick : SymmetricTicks(1346)) labels.push_back(tick.label);
  EXPECT_EQ(labels, (std::vector<std::string>{"-1000", "-500", "0", "500", "1000"}));
  EXPECT_DOUBLE_EQ(SymmetricTicks(1346)[2].position, 0.5);
  // The difference of a square-root figure is that of the roots, and says so.
  EXPECT_DOUBLE_EQ(sqrt_scale.Shown(400, 10), 20);
  EXPECT_EQ(sqrt_scale.DifferenceCaption("ScreenField"), "√A − √B, √ of ScreenField in % of n²");
}

// A map uniform but for rounding (one open cell far away: every point near
// 100 %) has a bar of one tick, and its ticks are counted, not stepped past
// the doubles' resolution for ever.
TEST(BarTicks, ANearlyUniformMapHasOneTick) {
  struct Case {
    Contrast contrast;
    double low, high;
  };
  const double hundred = 100;
  const double hair = std::nextafter(hundred, 200.0);
  for (const Case& c : {Case{Contrast::kAuto, hundred, hair}, Case{Contrast::kSqrt, hundred, hair},
                        Case{Contrast::kAuto, 99.99999999999, 100},
                        Case{Contrast::kSqrt, 1e300, std::nextafter(1e300, 2e300)}}) {
    const auto ticks = ColourScale{c.contrast, c.low, c.high}.Ticks();
    ASSERT_EQ(ticks.size(), 1u) << c.low << " to " << c.high;
    EXPECT_EQ(ticks[0].position, 0);
    // And the map is flat, its rounding not stretched over the bar.
    const ColourScale scale{c.contrast, c.low, c.high};
    EXPECT_EQ(scale.Position(c.high, 10), 0) << c.low << " to " << c.high;
  }
  // A narrow range that is wide for its size still gets round ticks.
  std::vector<std::string> labels;
  for (const auto& tick : ColourScale{Contrast::kAuto, 99.5, 100}.Ticks()) {
    labels.push_back(tick.label);
  }
  EXPECT_EQ(labels.front(), "99.5");
  EXPECT_EQ(labels.back(), "100");
}

// Each map square of the SVG, drawn by rsvg-convert, is one flat colour.
TEST(SvgFigure, EveryMapSquareIsFlatInRsvg) {
  TEST_SUPPORT_NEED_PROGRAMS({"rsvg-convert"});
  const test_support::TempDirectory scratch;
  struct Case {
    std::vector<std::string> options;
    Shape shape;
  };
  for (const Case& c :
       {Case{{"--preset", "double-slit"}, {.kind = Kind::kSingle}},
        Case{{"--preset", "ring", "--compare", "pinhole"}, {.kind = Kind::kCompare, .runs = 2}}}) {
    const fs::path svg = scratch.path() / "figure.svg";
    std::vector<std::string> arguments = {"--wavelength", "3",          "--distance", "25",
                                          "--figure",     svg.string(), "--colormap", "viridis"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    ASSERT_EQ(Render(arguments).exit_status, 0);
    Shape shape = c.shape;
    shape.format = Format::kSvg;
    const Layout layout = PlanLayout(shape);
    std::vector<Box> maps = layout.maps;
    if (layout.difference) maps.push_back(*layout.difference);
    for (const double dpi : {72.0, 96.0, 150.0}) {
      const fs::path png = scratch.path() / "figure.png";
      test_support::ChildOptions rsvg;
      rsvg.program = *test_support::FindProgram("rsvg-convert");
      const std::string dots = std::to_string(static_cast<int>(dpi));
      rsvg.arguments = {"-d", dots, "-p", dots, "-o", png.string(), svg.string()};
      ASSERT_EQ(test_support::RunChild(rsvg).exit_status, 0);
      const auto image = test_support::ReadPng(png);
      ASSERT_TRUE(image.has_value());
      const double scale = dpi / 72;
      int uneven = 0;
      std::string first_uneven;
      for (const Box& map : maps) {
        const double square = map.width / kPoints * scale;
        for (int i = 0; i < kPoints; ++i) {
          for (int j = 0; j < kPoints; ++j) {
            // The pixels wholly inside the square.
            const int x0 = static_cast<int>(std::ceil(map.x * scale + i * square));
            const int x1 = static_cast<int>(std::floor(map.x * scale + (i + 1) * square));
            const int y0 = static_cast<int>(std::ceil(map.y * scale + j * square));
            const int y1 = static_cast<int>(std::floor(map.y * scale + (j + 1) * square));
            const platform::Rgb first = image->At(x0, y0);
            bool flat = true;
            for (int x = x0; x < x1 && flat; ++x) {
              for (int y = y0; y < y1 && flat; ++y) flat = image->At(x, y) == first;
            }
            if (!flat && uneven++ == 0) {
              first_uneven = "square (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) +
                             ") of the map at " + std::to_string(map.x) + ", " +
                             std::to_string(map.y) + ": pixels " + std::to_string(x0) + ".." +
                             std::to_string(x1) + " by " + std::to_string(y0) + ".." +
                             std::to_string(y1);
            }
          }
        }
      }
      EXPECT_EQ(uneven, 0) << "at " << dpi << " dpi, first " << first_uneven;
    }
  }
}

// A barrier file whose name is not UTF-8 is shown with replacement
// characters, in the title, the captions and the legend alike.
TEST(FigureText, AFileNameThatIsNotUtf8IsShown) {
  const test_support::TempDirectory scratch;
  // The bytes ff and fe never occur in UTF-8, and c3 opens a two-byte character that the full stop
  // after it can't complete. This covers both a wrong byte and a cut-off sequence.
  const fs::path barrier = scratch.path() / "slit\xff\xfe\xc3.txt";
  test_support::WriteFile(barrier, test_support::OneCellBarrier(10, 10));
  // PNG, SVG and PDF are written separately, so each has to accept the name.
  for (const char* name : {"f.png", "f.svg", "f.pdf"}) {
    // The same file serves as both barriers, and the profile is asked for as well, so that the
    // name is used in each kind of text the figure carries.
    const auto run = Render({"--wavelength", "3", "--distance", "25", "--aperture",
                             barrier.string(), "--compare", barrier.string(), "--profile", "row=30",
                             "--figure", (scratch.path() / name).string()});
    EXPECT_EQ(run.exit_status, 0) << name << ": " << run.errors;
  }
}

// Chromium shows the SVG's squares flat too, here at two pixels a point.
TEST(SvgFigure, EveryMapSquareIsFlatInChromium) {
  TEST_SUPPORT_NEED_PROGRAMS({"chromium"});
  const test_support::TempDirectory scratch;
  const fs::path svg = scratch.path() / "figure.svg";
  ASSERT_EQ(Render({"--wavelength", "3", "--distance", "25", "--preset", "double-slit",
                    "--colormap", "viridis", "--figure", svg.string()})
                .exit_status,
            0);
  const Layout layout = PlanLayout({.kind = Kind::kSingle, .format = Format::kSvg});
  const int width = static_cast<int>(2 * layout.width);
  test_support::WriteFile(scratch.path() / "page.html",
                          "<html><body style=\"margin:0\"><img src=\"figure.svg\" style=\"width:" +
                              std::to_string(width) + "px\"></body></html>");
  test_support::ChildOptions chromium;
  chromium.program = *test_support::FindProgram("chromium");
  const fs::path shot = scratch.path() / "shot.png";
  chromium.arguments = {"--headless",
                        "--no-sandbox",
                        "--disable-gpu",
                        "--user-data-dir=" + (scratch.path() / "profile").string(),
                        "--window-size=" + std::to_string(width) + "," +
                            std::to_string(static_cast<int>(2 * layout.height)),
                        "--screenshot=" + shot.string(),
                        "file://" + (scratch.path() / "page.html").string()};
  ASSERT_EQ(test_support::RunChild(chromium).exit_status, 0);
  const auto image = test_support::ReadPng(shot);
  ASSERT_TRUE(image.has_value());
  const Box& map = layout.maps[0];
  const double square = 2 * map.width / kPoints;
  int uneven = 0;
  for (int i = 0; i < kPoints; ++i) {
    for (int j = 0; j < kPoints; ++j) {
      const int x0 = static_cast<int>(std::ceil(2 * map.x + i * square));
      const int y0 = static_cast<int>(std::ceil(2 * map.y + j * square));
      const int x1 = static_cast<int>(std::floor(2 * map.x + (i + 1) * square));
      const int y1 = static_cast<int>(std::floor(2 * map.y + (j + 1) * square));
      bool flat = true;
      for (int x = x0; x < x1 && flat; ++x) {
        for (int y = y0; y < y1 && flat; ++y) flat = image->At(x, y) == image->At(x0, y0);
      }
      uneven += !flat;
    }
  }
  EXPECT_EQ(uneven, 0);
}

// The arrowhead of a column's profile stays out of the map's caption.
TEST(ProfileMarker, TheArrowheadLeavesTheCaptionAlone) {
  // Draws the figure without a profile once, then with one for several columns, and compares the
  // pixels inside the caption's box. Anything of the marker that enters the box shows up as a
  // changed pixel.
  const test_support::TempDirectory scratch;
  const fs::path plain = scratch.path() / "plain.png";
  ASSERT_EQ(Render({"--wavelength", "3", "--distance", "25", "--preset", "double-slit", "--figure",
                    plain.string(), "--width", "2000"})
                .exit_status,
            0);
  const auto without = test_support::ReadPng(plain);
  ASSERT_TRUE(without.has_value());
  // Both edge columns and two between them, since the arrowhead moves along the map with the
  // column and may meet different parts of the caption.
  for (const char* column : {"column=1", "column=10", "column=47", "column=100"}) {
    const fs::path marked = scratch.path() / "marked.png";
    // The profile makes the figure taller, not wider: the caption stays put.
    ASSERT_EQ(Render({"--wavelength", "3", "--distance", "25", "--preset", "double-slit",
                      "--figure", marked.string(), "--width", "2000", "--profile", column})
                  .exit_status,
              0);
    const auto with = test_support::ReadPng(marked);
    ASSERT_TRUE(with.has_value());
    // Planned with the profile, but its caption box is used on both images, which works only while
    // the caption keeps its place.
    const Layout layout = PlanLayout({.kind = Kind::kSingle, .profile = true, .width = 2000});
    const Box& caption = layout.captions[0];
    int changed = 0;
    // The box is in layout units, and pixels_per_unit turns it into pixels of the 2000-wide image.
    for (int x = static_cast<int>(caption.x * layout.pixels_per_unit);
         x < static_cast<int>(caption.Right() * layout.pixels_per_unit); ++x) {
      for (int y = static_cast<int>(caption.y * layout.pixels_per_unit);
           y < static_cast<int>(caption.Bottom() * layout.pixels_per_unit); ++y) {
        changed += !(with->At(x, y) == without->At(x, y));
      }
    }
    EXPECT_EQ(changed, 0) << column;
  }
}

// The values a one-cell barrier's instant model takes at a phase, worked
// out here: sin(k r - 2 pi phase)^2.
std::vector<double> OneCellAtPhase(int a, int b, double wavelength, double distance, double phase) {
  // One value for each square, with i as the slower index; the tests below read it in the same
  // order.
  std::vector<double> field(kPoints * kPoints);
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      // The distance in space from the open cell to the square. For the cell (8, 13) both offsets
      // vanish at i = 32, j = 27, where r is just the distance to the screen.
      const double r = std::hypot(distance, std::hypot(i + a - 40, j + b - 40));
      // The phase counts in whole periods. At r = 21 and wavelength 7.25 the square of s is about
      // 0.366 at phase 0, about 0.634 at 0.25, where the sine turns into a cosine, and 0.366 again
      // at 0.5, where only the sign changes.
      const double s = std::sin(2 * std::numbers::pi * (r / wavelength - phase));
      field[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))] = s * s;
    }
  }
  return field;
}

// A phase sheet of one cell: at 0 the program's own values (from its field
// file), at a half period the same, at a quarter the cos^2 picture, all on
// one scale.
TEST(PhaseSweep, PanelsAreTheInstantModelLater) {
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "phases.png";
  const fs::path csv = scratch.path() / "field.csv";
  const std::string barrier = test_support::OneCellBarrier(8, 13);
  ASSERT_EQ(Render({"--wavelength", "7.25", "--distance", "21", "--aperture", "-", "--sweep",
                    "phase=0:0.4:0.2", "--figure", png.string(), "--contrast", "share"},
                   barrier)
                .exit_status,
            0);
  ASSERT_EQ(Render({"--wavelength", "7.25", "--distance", "21", "--aperture", "-", "--field",
                    csv.string()},
                   barrier)
                .exit_status,
            0);
  // The program's own values, from the CSV's second column (12 digits).
  std::vector<double> exact(kPoints * kPoints);
  std::istringstream rows(test_support::ReadFile(csv));
  std::string line;
  std::getline(rows, line);
  while (std::getline(rows, line)) {
    int i = 0;
    int j = 0;
    double value = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "%d,%d,%lf", &i, &j, &value), 3);
    exact[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))] = value;
  }
  const std::vector<std::vector<double>> expected = {exact, OneCellAtPhase(8, 13, 7.25, 21, 0.2),
                                                     OneCellAtPhase(8, 13, 7.25, 21, 0.4)};
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const Layout layout =
      PlanLayout({.kind = Kind::kSweep, .runs = 3, .sweep_over = SweepOver::kPhase});
  ASSERT_EQ(image->height, layout.pixel_height);
  for (std::size_t k = 0; k < 3; ++k) {
    int wrong = 0;
    std::string first;
    for (int i = 1; i <= kPoints; ++i) {
      for (int j = 1; j <= kPoints; ++j) {
        const double value = expected[k][static_cast<std::size_t>((i - 1) * kPoints + (j - 1))];
        const platform::Rgb seen = image->At(static_cast<int>(layout.PixelX(layout.maps[k], i)),
                                             static_cast<int>(layout.PixelY(layout.maps[k], j)));
        const int index = static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255));
        // Within a step of the grey: a value on an entry's edge may go either way.
        const bool fits = std::abs(seen.r - index) <= 1 && seen.r == seen.g && seen.g == seen.b;
        if (!fits && wrong++ == 0) {
          first = "(" + std::to_string(i) + ", " + std::to_string(j) + ") shows " +
                  std::to_string(seen.r) + " for " + std::to_string(index);
        }
      }
    }
    EXPECT_EQ(wrong, 0) << "panel " << k << ": " << first;
  }
}

// The squared sum repeats after half a period: a phase sheet stops short of
// it, so that no picture shows twice; a sheet reaching it is refused. (At
// lambda 5, D 30 no warning adds to the notes the bare shape plans.)
TEST(PhaseSweep, NoPictureTwice) {
  const test_support::TempDirectory scratch;
  const fs::path png = scratch.path() / "phases.png";
  const std::vector<std::string> set_up = {"--wavelength", "5",        "--distance",
                                           "30",           "--preset", "double-slit"};
  for (const char* repeating : {"phase=0:0.875:0.125", "phase=0:0.5:0.25", "phase=0.25:0.75:0.5"}) {
    std::vector<std::string> arguments = set_up;
    arguments.insert(arguments.end(), {"--sweep", repeating, "--figure", png.string()});
    const auto run = Render(arguments);
    EXPECT_EQ(run.exit_status, 2) << repeating;
    EXPECT_NE(run.errors.find("repeats after half a period"), std::string::npos) << run.errors;
  }
  std::vector<std::string> arguments = set_up;
  arguments.insert(arguments.end(), {"--sweep", "phase=0:0.4375:0.0625", "--figure", png.string(),
                                     "--contrast", "share"});
  ASSERT_EQ(Render(arguments).exit_status, 0);
  const auto image = test_support::ReadPng(png);
  ASSERT_TRUE(image.has_value());
  const Layout layout =
      PlanLayout({.kind = Kind::kSweep, .runs = 8, .sweep_over = SweepOver::kPhase});
  ASSERT_EQ(image->height, layout.pixel_height);
  ASSERT_EQ(layout.maps.size(), 8U);
  for (std::size_t a = 0; a < 8; ++a) {
    for (std::size_t b = a + 1; b < 8; ++b) {
      int differing = 0;
      for (int i = 1; i <= kPoints; ++i) {
        for (int j = 1; j <= kPoints; ++j) {
          const auto at = [&](std::size_t k) {
            return image->At(static_cast<int>(layout.PixelX(layout.maps[k], i)),
                             static_cast<int>(layout.PixelY(layout.maps[k], j)));
          };
          differing += std::abs(at(a).r - at(b).r) > 2;
        }
      }
      // Far more than the few squares where two phases may share a grey.
      EXPECT_GT(differing, 1000) << "panels " << a << " and " << b;
    }
  }
}

// The far-field curves are the array factor of the same open cells at the
// screen's angles, and that times the unit squares' envelope, worked out
// here from their own formulas.
TEST(FarField, TheCurvesAreTheArrayFactorAndTheSquares) {
  const test_support::TempDirectory scratch;
  const fs::path svg = scratch.path() / "far.svg";
  ASSERT_EQ(Render({"--wavelength", "3", "--distance", "60", "--preset", "double-slit", "--profile",
                    "row=30", "--far-field", "--model", "intensity", "--figure", svg.string()})
                .exit_status,
            0);
  const state::ApertureGrid& slits = barriers::FindPreset("double-slit")->barrier;
  std::vector<double> points;
  std::vector<double> squares;
  const double distance = 60;
  const double y = 30 - 29.5;
  for (int i = 1; i <= kPoints; ++i) {
    const double x = i - 29.5;
    const double reach = std::sqrt(distance * distance + x * x + y * y);
    std::complex<double> sum = 0;
    int open = 0;
    for (int a = 1; a <= 20; ++a) {
      for (int b = 1; b <= 20; ++b) {
        if (slits(a, b) != 1) continue;
        ++open;
        // The double slit's open cells are centred on the barrier's centre.
        const double path = (x * (a - 10.5) + y * (b - 10.5)) / reach;
        sum += std::polar(1.0, 2 * std::numbers::pi * path / 3);
      }
    }
    const auto sinc = [](double t) { return t == 0 ? 1 : std::sin(t) / t; };
    const double envelope = std::pow(sinc(std::numbers::pi * x / reach / 3), 2) *
                            std::pow(sinc(std::numbers::pi * y / reach / 3), 2);
    points.push_back(100 * std::norm(sum) / (open * open));
    squares.push_back(points.back() * envelope);
  }
  const Layout layout = PlanLayout(WithRuns({.kind = Kind::kSingle,
                                             .profile = true,
                                             .far_field = true,
                                             .format = Format::kSvg,
                                             .model = Model::kIntensity},
                                            {{"double-slit", 3, 60}}));
  const Box plot = *layout.profile;
  const double top = ProfileTop(*std::max_element(points.begin(), points.end()));
  // The dashed paths with a vertex at every square's centre are the far fields.
  const std::string text = test_support::ReadFile(svg);
  const std::regex vertex(R"re(([ML]) (-?[0-9.e+-]+) (-?[0-9.e+-]+))re");
  std::vector<const std::vector<double>*> found;
  for (std::size_t at = text.find("<path "); at != std::string::npos;
       at = text.find("<path ", at + 1)) {
    const std::string tag = text.substr(at, text.find('>', at) - at);
    const std::size_t data = tag.find(" d=\"");
    if (tag.find("stroke-dasharray") == std::string::npos || data == std::string::npos) continue;
    const std::string d = tag.substr(data + 4, tag.find('"', data + 4) - data - 4);
    std::vector<std::pair<double, double>> vertices;
    for (auto p = std::sregex_iterator(d.begin(), d.end(), vertex); p != std::sregex_iterator();
         ++p) {
      vertices.emplace_back(std::stod((*p)[2]), std::stod((*p)[3]));
    }
    if (vertices.size() < 50) continue;
    // Which curve: the one the middle vertex lies on.
    const auto percent_at = [&](const std::pair<double, double>& vertex_at) {
      const double k = (vertex_at.first - plot.x) / (plot.width / kPoints) + 0.5;
      EXPECT_NEAR(k, std::round(k), 1e-3);
      return std::pair{std::lround(k), (plot.Bottom() - vertex_at.second) / plot.height * top};
    };
    const auto [middle_k, middle_percent] = percent_at(vertices[vertices.size() / 2]);
    const auto index = [](long k) { return static_cast<std::size_t>(k - 1); };
    const std::vector<double>& expected =
        std::abs(middle_percent - points[index(middle_k)]) <
                std::abs(middle_percent - squares[index(middle_k)])
            ? points
            : squares;
    found.push_back(&expected);
    for (const auto& vertex_at : vertices) {
      const auto [k, percent] = percent_at(vertex_at);
      EXPECT_NEAR(percent, expected[index(k)], 1e-3 * top) << "at i = " << k;
    }
  }
  ASSERT_EQ(found.size(), 2U);
  EXPECT_NE(found[0], found[1]) << "both curves are the same far field";
}

}  // namespace
}  // namespace tools::figure
