// The two models and their CSV: the instant CSV's bytes as they have always
// been, the intensity against a plain double sum written out here, the phase
// of the instant model, and the Fresnel number with its regimes.
#include "field/field_models.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "field/compute_field.h"
#include "field/field_csv.h"
#include "field_fixture.h"

namespace field {
namespace {

using fixture::Number;

constexpr int kPoints = state::kScreenSize;

state::ApertureGrid DoubleSlit() {
  state::ApertureGrid barrier;
  for (const int a : {7, 8, 13, 14}) {
    for (int b = 5; b <= 16; ++b) barrier(a, b) = 1;
  }
  return barrier;
}

// Open where (7a + 3b) mod 5 is 0: 80 cells spread over the whole barrier.
state::ApertureGrid Scattered() {
  state::ApertureGrid barrier;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b)
      barrier(a, b) = static_cast<std::int16_t>((7 * a + 3 * b) % 5 == 0);
  }
  return barrier;
}

state::ApertureGrid AllCells() {
  state::ApertureGrid barrier;
  for (auto& cell : barrier) cell = 1;
  return barrier;
}

int OpenCells(const state::ApertureGrid& barrier) {
  int open = 0;
  for (const std::int16_t cell : barrier) open += cell == 1;
  return open;
}

// A run's state with its field computed by the shipping kernel.
state::ProgramState Computed(const state::ApertureGrid& barrier, const char* wavelength,
                             const char* distance) {
  state::ProgramState state;
  state.ApertureMask = barrier;
  state.OpenCellCount = static_cast<std::int16_t>(OpenCells(barrier));
  state.Wavelength = Number(wavelength);
  state.ScreenDistance = Number(distance);
  ComputeField(fixture::SetupOf(state), state.ScreenField);
  return state;
}

std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 0xcbf29ce484222325u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3u;
  }
  return hash;
}

// The hashes of the files `diffraction-render --field` has always written
// for these runs: the instant CSV does not change by a byte.
TEST(InstantCsv, BytesAsTheyHaveAlwaysBeen) {
  struct Case {
    const char* name;
    state::ApertureGrid barrier;
    const char* wavelength;
    const char* distance;
    std::uint64_t hash;
  };
  for (const Case& c : {
           Case{"double slit", DoubleSlit(), "5", "30", 0x16c0eeb630cf5c34u},
           Case{"scattered", Scattered(), "3.3", "12", 0x56e91ba76f55e14cu},
           Case{"every cell", AllCells(), "100", "50", 0xd3cc653b62d5086du},
       }) {
    const std::string csv =
        FieldCsv(Computed(c.barrier, c.wavelength, c.distance), FieldModel::kInstant);
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "i,j,field,level,real6") << c.name;
    EXPECT_EQ(Fnv1a(csv), c.hash) << c.name << ", first rows:\n" << csv.substr(0, 200);
  }
}

// The intensity written out plainly: every term from its own distance, with
// the library's sine and cosine.
std::vector<double> PlainIntensity(const state::ApertureGrid& barrier, double wavelength,
                                   double distance) {
  std::vector<double> field(kScreenPoints);
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      double sines = 0;
      double cosines = 0;
      for (int a = 1; a <= 20; ++a) {
        for (int b = 1; b <= 20; ++b) {
          if (barrier(a, b) != 1) continue;
          const double dx = i + a - 40;
          const double dy = j + b - 40;
          const double phase =
              2 * std::numbers::pi / wavelength * std::hypot(distance, std::hypot(dx, dy));
          sines += std::sin(phase);
          cosines += std::cos(phase);
        }
      }
      field[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))] =
          sines * sines + cosines * cosines;
    }
  }
  return field;
}

double ParseDouble(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << "'" << text << "'";
  return value;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  std::size_t comma = line.find(',');
  while (comma != std::string::npos) {
    parts.push_back(line.substr(start, comma - start));
    start = comma + 1;
    comma = line.find(',', start);
  }
  parts.push_back(line.substr(start));
  return parts;
}

TEST(IntensityCsv, AgreesWithAPlainDoubleSumOnRandomBarriers) {
  std::mt19937 random(2718);
  for (const double wavelength : {3.0, 17.5}) {
    for (const char* distance : {"0", "25"}) {
      state::ApertureGrid barrier;
      for (auto& cell : barrier) cell = static_cast<std::int16_t>(random() % 4 == 0);
      const int n = OpenCells(barrier);
      state::ProgramState state;
      state.ApertureMask = barrier;
      state.OpenCellCount = static_cast<std::int16_t>(n);
      state.Wavelength = platform::Real6::FromExactDouble(wavelength);
      state.ScreenDistance = Number(distance);
      const std::string csv = FieldCsv(state, FieldModel::kIntensity);
      const auto plain = PlainIntensity(barrier, wavelength, state.ScreenDistance.ToDouble());

      const double most = static_cast<double>(n) * n;
      double largest_error = 0;
      std::size_t at = csv.find('\n');
      ASSERT_EQ(csv.substr(0, at), "i,j,intensity,percent");
      int rows = 0;
      for (int i = 1; i <= kPoints; ++i) {
        for (int j = 1; j <= kPoints; ++j) {
          const std::size_t end = csv.find('\n', at + 1);
          ASSERT_NE(end, std::string::npos) << "rows end before (" << i << ", " << j << ")";
          const auto parts = Split(csv.substr(at + 1, end - at - 1));
          at = end;
          ASSERT_EQ(parts.size(), 4u);
          ASSERT_EQ(parts[0], std::to_string(i));
          ASSERT_EQ(parts[1], std::to_string(j));
          const double intensity = ParseDouble(parts[2]);
          const double expected = plain[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))];
          largest_error = std::max(largest_error, std::abs(intensity - expected));
          EXPECT_NEAR(ParseDouble(parts[3]), 100 * intensity / most, 1e-9);
          ++rows;
        }
      }
      EXPECT_EQ(at + 1, csv.size()) << "rows after the last point";
      EXPECT_EQ(rows, kPoints * kPoints);
      EXPECT_LE(largest_error, 1e-9 * most)
          << "lambda " << wavelength << ", D " << distance << ", n " << n;
    }
  }
}

TEST(IntensityModel, AgreesWithAPlainDoubleSum) {
  std::mt19937 random(13);
  state::ApertureGrid scattered;
  for (auto& cell : scattered) cell = static_cast<std::int16_t>(random() % 3 == 0);
  struct Case {
    state::ApertureGrid barrier;
    double wavelength;
    double distance;
  };
  for (const Case& c : {Case{scattered, 3, 25}, Case{DoubleSlit(), 100, 50},
                        Case{DoubleSlit(), -7.5, 0}, Case{scattered, 0.37, 1e3}}) {
    const int open = OpenCells(c.barrier);
    const auto fast = IntensityField(c.barrier, c.wavelength, c.distance);
    const auto plain = PlainIntensity(c.barrier, c.wavelength, c.distance);
    const double tolerance = 1e-9 * open * open;
    double largest = 0;
    for (std::size_t k = 0; k < plain.size(); ++k) {
      ASSERT_NEAR(fast[k], plain[k], tolerance) << "lambda " << c.wavelength << " at " << k;
      largest = std::max(largest, plain[k]);
    }
    EXPECT_LE(largest, open * open * (1 + 1e-12));
  }
}

TEST(IntensityModel, OneOpenCellGivesOneEverywhere) {
  state::ApertureGrid one;
  one(7, 13) = 1;
  for (const double value : IntensityField(one, 3.3, 12)) ASSERT_NEAR(value, 1, 1e-12);
}

TEST(IntensityCsv, ABarrierWithoutAnOpenCellWritesZeros) {
  state::ProgramState state;
  state.Wavelength = Number("5");
  state.ScreenDistance = Number("30");
  const std::string csv = FieldCsv(state, FieldModel::kIntensity);
  EXPECT_EQ(csv.substr(0, 40), "i,j,intensity,percent\n1,1,0,0\n1,2,0,0\n1,");
}

// The sine and cosine of whole turns against the library's, over phases
// from tiny to the largest the screen meets (r up to about 130 cells over a
// wavelength down to 0.01) and negative ones.
TEST(SineCosineOfPeriods, WithinAFewUnitsOfTheLibrary) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 200000; ++k) {
    const double magnitude = std::pow(10.0, -6 + 10 * unit(random));
    const double periods = k % 2 == 0 ? magnitude : -magnitude;
    const SineCosine got = SineCosineOfPeriods(periods);
    // The library's own reduction of 2 pi x loses what x's fraction keeps:
    // compare against the fraction's angle.
    const double angle = 2 * std::numbers::pi * (periods - std::nearbyint(periods));
    ASSERT_NEAR(got.sine, std::sin(angle), 4e-16) << periods;
    ASSERT_NEAR(got.cosine, std::cos(angle), 4e-16) << periods;
  }
  // Whole quarter turns are exact.
  struct Quarter {
    double periods, sine, cosine;
  };
  for (const Quarter& q :
       {Quarter{0, 0, 1}, Quarter{0.25, 1, 0}, Quarter{0.5, 0, -1}, Quarter{0.75, -1, 0},
        Quarter{1, 0, 1}, Quarter{-0.25, -1, 0}, Quarter{-0.5, 0, -1}, Quarter{1e6 + 0.25, 1, 0}}) {
    const SineCosine got = SineCosineOfPeriods(q.periods);
    EXPECT_EQ(got.sine, q.sine) << q.periods;
    EXPECT_EQ(got.cosine, q.cosine) << q.periods;
  }
}

// sin^2 is unchanged by half a period; a quarter later it is cos^2.
TEST(InstantFieldAtPhase, OneCellAtAHalfAndAQuarterPeriod) {
  state::ApertureGrid one;
  one(10, 10) = 1;
  const WaveSums sums = WaveSumsOf(one, 7.25, 21);
  const auto at_zero = InstantFieldAtPhase(sums, 0);
  const auto at_half = InstantFieldAtPhase(sums, 0.5);
  const auto at_quarter = InstantFieldAtPhase(sums, 0.25);
  for (std::size_t k = 0; k < kScreenPoints; ++k) {
    ASSERT_NEAR(at_zero[k], sums.sines[k] * sums.sines[k], 1e-15) << k;
    ASSERT_NEAR(at_half[k], at_zero[k], 1e-15) << k;
    ASSERT_NEAR(at_quarter[k], sums.cosines[k] * sums.cosines[k], 1e-15) << k;
  }
}

// The doubles at phase 0 agree with the program's own Real6 values.
TEST(InstantFieldAtPhase, PhaseZeroIsTheProgramsField) {
  const state::ProgramState state = Computed(DoubleSlit(), "5", "30");
  const auto exact = InstantField(state);
  const auto doubles = InstantFieldAtPhase(WaveSumsOf(DoubleSlit(), 5, 30), 0);
  for (std::size_t k = 0; k < kScreenPoints; ++k) ASSERT_NEAR(doubles[k], exact[k], 1e-6) << k;
  const auto i = static_cast<std::size_t>(29 * kPoints + 29);  // (30, 30)
  EXPECT_EQ(exact[i], state.ScreenField(30, 30).ToDouble());
}

// The intensity goes over into the far field of its cells as the screen
// moves away, and the far field is the array factor: n^2 on the axis's
// direction, 0 where the two slits' waves cancel.
TEST(FraunhoferIntensity, TheIntensityModelsLimitFarAway) {
  const state::ApertureGrid slits = DoubleSlit();
  const double most = 48.0 * 48.0;
  struct Case {
    double distance;
    double least;  // the largest difference over the screen, in % of n^2, lies between
    double greatest;
  };
  for (const Case& c : {Case{50, 4.5, 5.5}, Case{400, 0, 0.1}}) {
    const auto intensity = IntensityField(slits, 3, c.distance);
    double largest = 0;
    for (int i = 1; i <= kPoints; ++i) {
      for (int j = 1; j <= kPoints; ++j) {
        const double far = FraunhoferIntensity(slits, 3, c.distance, i, j);
        largest = std::max(largest, std::abs(far - intensity[PointIndex(i, j)]) / most * 100);
      }
    }
    EXPECT_GE(largest, c.least) << "D " << c.distance;
    EXPECT_LE(largest, c.greatest) << "D " << c.distance;
  }
  // One cell: the same everywhere; two cells 6 apart on a row: the first
  // zero where their paths differ by half a wavelength.
  state::ApertureGrid one;
  one(4, 17) = 1;
  EXPECT_NEAR(FraunhoferIntensity(one, 3, 25, 80, 2), 1, 1e-12);
  // Cells 6 apart about their centre (u -0.5, v -0.5 from the barrier's,
  // facing x = 0.5, y = 0.5): |1 + exp(2 pi i 6X/(lambda R))|^2 = 4 cos^2(pi
  // 6X/(lambda R)), X = x - 0.5. At X = 6, Y = 0 and R = 24 the paths differ
  // by half a wavelength.
  state::ApertureGrid pair;
  pair(7, 10) = pair(13, 10) = 1;
  const double distance = std::sqrt(24.0 * 24.0 - 6.0 * 6.0);
  EXPECT_NEAR(FraunhoferIntensity(pair, 3, distance, 36, 30), 0, 1e-12);
  for (const int i : {1, 20, 29, 50, 100}) {
    const double x = i - 30.0;
    const double reach = std::sqrt(distance * distance + x * x);
    const double expected = 4 * std::pow(std::cos(std::numbers::pi * 6 * x / (3 * reach)), 2);
    EXPECT_NEAR(FraunhoferIntensity(pair, 3, distance, i, 30), expected, 1e-12) << i;
  }
}

TEST(FresnelNumber, FromTheOpenCellsOwnExtent) {
  state::ApertureGrid pinhole;
  for (const int a : {10, 11}) {
    for (const int b : {10, 11}) pinhole(a, b) = 1;
  }
  struct Case {
    const char* name;
    state::ApertureGrid barrier;
    double wavelength;
    double distance;
    double fresnel;
  };
  for (const Case& c : {
           Case{"2x2 pinhole", pinhole, 1, 10, 0.1},
           Case{"2x2 pinhole, negative", pinhole, -1, -10, 0.1},
           Case{"double slit: 8 columns, 12 rows", DoubleSlit(), 3, 12, 1},
           Case{"every cell", AllCells(), 100, 50, 0.02},
           Case{"every cell at D 0", AllCells(), 100, 0, INFINITY},
           Case{"no open cell", state::ApertureGrid{}, 100, 0, 0},
       }) {
    EXPECT_DOUBLE_EQ(FresnelNumber(c.barrier, c.wavelength, c.distance), c.fresnel) << c.name;
  }
}

TEST(FresnelNumber, RegimesWithTheirEdges) {
  struct Case {
    double fresnel;
    Regime regime;
  };
  for (const Case& c :
       {Case{0, Regime::kFraunhofer}, Case{0.0999, Regime::kFraunhofer},
        Case{0.1, Regime::kFresnel}, Case{1, Regime::kFresnel}, Case{10, Regime::kFresnel},
        Case{10.001, Regime::kGeometricalOptics}, Case{INFINITY, Regime::kGeometricalOptics}}) {
    EXPECT_EQ(RegimeOf(c.fresnel), c.regime) << c.fresnel;
  }
  EXPECT_EQ(RegimeName(Regime::kFraunhofer), "Fraunhofer");
  EXPECT_EQ(RegimeName(Regime::kFresnel), "Fresnel");
  EXPECT_EQ(RegimeName(Regime::kGeometricalOptics), "geometrical optics");
}

TEST(FieldModel, NamesBothWays) {
  struct Case {
    const char* name;
    FieldModel model;
  };
  for (const Case& c :
       {Case{"instant", FieldModel::kInstant}, Case{"intensity", FieldModel::kIntensity},
        Case{"fraunhofer", FieldModel::kFraunhofer},
        Case{"fraunhofer-squares", FieldModel::kFraunhoferSquares}}) {
    EXPECT_EQ(ModelNamed(c.name), c.model) << c.name;
    EXPECT_EQ(ModelName(c.model), c.name);
    EXPECT_EQ(IsTimeAveraged(c.model), c.model != FieldModel::kInstant) << c.name;
  }
  for (const char* wrong : {"classic", "Fraunhofer", "", "fraunhofer-square"}) {
    EXPECT_EQ(ModelNamed(wrong), std::nullopt) << wrong;
  }
  EXPECT_EQ(WeightsNamed("none"), Weights::kNone);
  EXPECT_EQ(WeightsNamed("huygens"), Weights::kHuygens);
  EXPECT_EQ(WeightsNamed("obliquity"), std::nullopt);
  EXPECT_EQ(WeightsName(Weights::kHuygens), "huygens");
}

// The words that go on figures, help and the page say what the models are:
// the intensity is twice the time average, not the average itself.
TEST(FieldModel, DescriptionsSayTheFactorOfTwo) {
  const std::string intensity(ModelDescription(FieldModel::kIntensity));
  EXPECT_NE(intensity.find("twice the time average"), std::string::npos) << intensity;
  EXPECT_NE(intensity.find("n²"), std::string::npos) << intensity;
  for (const FieldModel model : kEveryModel) {
    const std::string text(ModelDescription(model));
    EXPECT_EQ(text.find("exact"), std::string::npos) << text;
    EXPECT_TRUE(text.starts_with(ModelName(model))) << text;
  }
  EXPECT_EQ(std::string(kRegimeRule).find("shadow"), std::string::npos);
  EXPECT_NE(std::string(kRegimeRule).find("rules of thumb"), std::string::npos);
}

// A 4 by 4 opening off the barrier's centre (columns 15 to 18, rows 9 to 12).
state::ApertureGrid OffCentre() {
  state::ApertureGrid barrier;
  for (int a = 15; a <= 18; ++a) {
    for (int b = 9; b <= 12; ++b) barrier(a, b) = 1;
  }
  return barrier;
}

// The point of the largest value; the first in the screen's order.
std::size_t Brightest(const std::vector<double>& field) {
  return static_cast<std::size_t>(std::max_element(field.begin(), field.end()) - field.begin());
}

// Expanded about the open cells' centre, the far field is the intensity
// model's limit for an opening anywhere on the barrier: their difference
// shrinks toward 0 as D grows and their brightest points coincide, beside
// the point facing the opening (x -6, y 0: x = -6.5 or -5.5, y = -0.5 or
// 0.5, which tie).
TEST(FarField, AnOpeningOffTheCentreIsTheIntensitysLimit) {
  const state::ApertureGrid barrier = OffCentre();
  const double most = 16.0 * 16.0;
  double previous = INFINITY;
  struct Case {
    double distance;
    double within;  // % of n^2 (about the barrier's centre: 43.7, 11.5, 2.5, 0.19)
  };
  for (const auto& [distance, within] :
       {Case{25, 0.5}, Case{100, 0.05}, Case{400, 0.005}, Case{1600, 0.001}}) {
    const auto intensity = IntensityField(barrier, 3, distance);
    const auto far = FarField(barrier, 3, distance, FieldModel::kFraunhofer);
    double largest = 0;
    for (std::size_t k = 0; k < far.size(); ++k) {
      largest = std::max(largest, std::abs(far[k] - intensity[k]) / most * 100);
    }
    EXPECT_LT(largest, previous) << "D " << distance;
    EXPECT_LT(largest, within) << "D " << distance;
    previous = largest;
    for (const auto* field : {&intensity, &far}) {
      const std::size_t brightest = Brightest(*field);
      const double x = FromAxis(static_cast<int>(brightest) / kPoints + 1);
      const double y = FromAxis(static_cast<int>(brightest) % kPoints + 1);
      EXPECT_TRUE(x == -6.5 || x == -5.5) << "D " << distance << ", x " << x;
      EXPECT_TRUE(y == -0.5 || y == 0.5) << "D " << distance << ", y " << y;
    }
  }
  // Very far away every point sees the cells in step: n^2.
  EXPECT_NEAR(FraunhoferIntensity(barrier, 3, 1e7, 23, 29), 256, 1e-6);
  const OpenCentre centre = OpenCellsCentre(barrier);
  EXPECT_DOUBLE_EQ(centre.u, 6);
  EXPECT_DOUBLE_EQ(centre.v, 0);
}

// For a centred double slit the squares' far field is the board's formula:
// n^2 sinc^2(pi w sx/lambda) cos^2(pi d sx/lambda) sinc^2(pi h sy/lambda),
// sx and sy the direction's sines, written out here.
TEST(FarField, SquaresOfADoubleSlitAreTheSlitsFormula) {
  const state::ApertureGrid slits = DoubleSlit();  // w 2, d 6, h 12: n 48
  const auto sinc = [](double t) { return t == 0 ? 1 : std::sin(t) / t; };
  for (const double wavelength : {1.5, 3.0, 7.0}) {
    for (const double distance : {10.0, 60.0}) {
      const auto far = FarField(slits, wavelength, distance, FieldModel::kFraunhoferSquares);
      for (int i = 1; i <= kPoints; ++i) {
        for (int j = 1; j <= kPoints; ++j) {
          const double x = i - 29.5;
          const double y = j - 29.5;
          const double reach = std::sqrt(distance * distance + x * x + y * y);
          const double sx = std::numbers::pi * x / reach / wavelength;
          const double sy = std::numbers::pi * y / reach / wavelength;
          const double expected = 48.0 * 48.0 * std::pow(sinc(2 * sx), 2) *
                                  std::pow(std::cos(6 * sx), 2) * std::pow(sinc(12 * sy), 2);
          ASSERT_NEAR(far[PointIndex(i, j)], expected, 1e-9 * 48 * 48)
              << "lambda " << wavelength << ", D " << distance << " at " << i << ", " << j;
        }
      }
    }
  }
}

// Both far fields of one cell: 1 everywhere for a point, the square's own
// envelope for a unit square, which takes the Huygens weight squared too.
TEST(FarField, OneCellWithAndWithoutWeights) {
  state::ApertureGrid one;
  one(3, 18) = 1;
  const auto sinc = [](double t) { return t == 0 ? 1 : std::sin(t) / t; };
  for (const auto& [i, j] : {std::pair{37, 22}, std::pair{1, 100}, std::pair{70, 3}}) {
    const double x = i - 29.5 - 7.5;  // the cell faces x = 7.5, y = -7.5
    const double y = j - 29.5 + 7.5;
    const double reach = std::sqrt(20.0 * 20.0 + x * x + y * y);
    EXPECT_NEAR(FraunhoferIntensity(one, 2.5, 20, i, j), 1, 1e-12);
    const double envelope = std::pow(sinc(std::numbers::pi * x / reach / 2.5), 2) *
                            std::pow(sinc(std::numbers::pi * y / reach / 2.5), 2);
    EXPECT_NEAR(FraunhoferSquaresIntensity(one, 2.5, 20, i, j), envelope, 1e-12);
    const double weight = (20 / reach) * (1 + 20 / reach) / 2;
    EXPECT_NEAR(FraunhoferSquaresIntensity(one, 2.5, 20, i, j, Weights::kHuygens),
                envelope * weight * weight, 1e-12);
  }
}

TEST(FresnelNumber, AboutTheOpenCellsCentre) {
  state::ApertureGrid centred;
  for (int a = 9; a <= 12; ++a) {
    for (int b = 9; b <= 12; ++b) centred(a, b) = 1;
  }
  // An L: (1,1) (1,2) (1,3) (2,3) (3,3), centre (1.6, 2.4): its far edges
  // 1.9 cells from the centre along x and along y.
  state::ApertureGrid corner;
  for (const auto& [a, b] : {std::pair{1, 1}, {1, 2}, {1, 3}, {2, 3}, {3, 3}}) corner(a, b) = 1;
  EXPECT_DOUBLE_EQ(FresnelNumber(OffCentre(), 1, 10), 0.4);
  EXPECT_DOUBLE_EQ(FresnelNumber(OffCentre(), 1, 10), FresnelNumber(centred, 1, 10));
  EXPECT_NEAR(OpenHalfWidth(corner), 1.9, 1e-12);
  EXPECT_NEAR(FresnelNumber(corner, 0.5, 2), 1.9 * 1.9, 1e-12);
}

// The intensity is |sum exp(ikr)|^2, twice the time average of the instant
// model: the mean of a period's phases (eight, evenly spaced) is half of it
// at every point.
TEST(IntensityModel, TwiceTheMeanOfAPeriodsPhases) {
  struct Case {
    const char* name;
    state::ApertureGrid barrier;
    double wavelength;
    double distance;
  };
  for (const Case& c :
       {Case{"double slit", DoubleSlit(), 3, 25}, Case{"scattered", Scattered(), 5.5, 12},
        Case{"off centre", OffCentre(), 2, 40}}) {
    const WaveSums sums = WaveSumsOf(c.barrier, c.wavelength, c.distance);
    const auto intensity = IntensityField(sums);
    std::vector<double> mean(kScreenPoints, 0);
    constexpr int kPhases = 8;
    for (int k = 0; k < kPhases; ++k) {
      const auto panel = InstantFieldAtPhase(sums, static_cast<double>(k) / kPhases);
      for (std::size_t p = 0; p < mean.size(); ++p) mean[p] += panel[p] / kPhases;
    }
    const double most = static_cast<double>(OpenCells(c.barrier)) * OpenCells(c.barrier);
    for (std::size_t p = 0; p < mean.size(); ++p) {
      ASSERT_NEAR(mean[p], intensity[p] / 2, 1e-12 * most) << c.name << " at " << p;
    }
  }
}

// Huygens weights against a sum written out here, each term weighted by
// (D/r)(1 + D/r)/2 from its own distance; 1 on the axis at distance D.
TEST(HuygensWeights, AgainstAPlainWeightedSum) {
  EXPECT_EQ(HuygensWeight(30, 30), 1);
  EXPECT_EQ(HuygensWeight(-30, 30), 1);
  EXPECT_EQ(HuygensWeight(0, 0), 1);
  EXPECT_EQ(HuygensWeight(0, 5), 0);
  // One cell facing its point: weight 1, so the intensity there is 1.
  state::ApertureGrid one;
  one(12, 4) = 1;
  EXPECT_NEAR(IntensityField(one, 3, 17, Weights::kHuygens)[PointIndex(28, 36)], 1, 1e-12);

  state::ProgramState state = Computed(Scattered(), "3.5", "20");
  const auto intensity = ModelField(state, FieldModel::kIntensity, Weights::kHuygens);
  const auto instant = ModelField(state, FieldModel::kInstant, Weights::kHuygens);
  const std::string intensity_csv = FieldCsv(state, FieldModel::kIntensity, Weights::kHuygens);
  const std::string instant_csv = FieldCsv(state, FieldModel::kInstant, Weights::kHuygens);
  EXPECT_EQ(instant_csv.substr(0, instant_csv.find('\n')), "i,j,field,percent");
  const auto csv_value = [](const std::string& csv, int i, int j) {
    const std::string row = std::to_string(i) + "," + std::to_string(j) + ",";
    const std::size_t at = csv.find("\n" + row) + 1 + row.size();
    return ParseDouble(csv.substr(at, csv.find(',', at) - at));
  };
  for (const auto& [i, j] : {std::pair{1, 1}, {30, 30}, {29, 12}, {77, 64}, {100, 100}}) {
    double sines = 0;
    double cosines = 0;
    for (int a = 1; a <= 20; ++a) {
      for (int b = 1; b <= 20; ++b) {
        if (Scattered()(a, b) != 1) continue;
        const double dx = i + a - 40;
        const double dy = j + b - 40;
        const double r = std::sqrt(20.0 * 20.0 + dx * dx + dy * dy);
        const double weight = 20 / r * (1 + 20 / r) / 2;
        sines += weight * std::sin(2 * std::numbers::pi * r / 3.5);
        cosines += weight * std::cos(2 * std::numbers::pi * r / 3.5);
      }
    }
    const std::size_t p = PointIndex(i, j);
    EXPECT_NEAR(intensity[p], sines * sines + cosines * cosines, 1e-10) << i << ", " << j;
    EXPECT_NEAR(instant[p], sines * sines, 1e-10) << i << ", " << j;
    EXPECT_NEAR(csv_value(intensity_csv, i, j), sines * sines + cosines * cosines, 1e-9);
    EXPECT_NEAR(csv_value(instant_csv, i, j), sines * sines, 1e-9);
  }
  // Without weights the instant model stays the program's own field.
  EXPECT_EQ(ModelField(state, FieldModel::kInstant), InstantField(state));
}

}  // namespace
}  // namespace field
