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
  fixture::ClearHeadlessFramebuffer();
  state::ProgramState state;
  state.ApertureMask = barrier;
  state.OpenCellCount = static_cast<std::int16_t>(OpenCells(barrier));
  state.Wavelength = Number(wavelength);
  state.ScreenDistance = Number(distance);
  ComputeField(state);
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
  // Cells 6 apart: |1 + exp(2 pi i 6x/(lambda R))|^2 = 4 cos^2(pi 6x/(lambda R)). At
  // x = 6.5, y = 0.5 and R = 26 the paths differ by half a wavelength.
  state::ApertureGrid pair;
  pair(7, 10) = pair(13, 10) = 1;
  const double distance = std::sqrt(26.0 * 26.0 - 6.5 * 6.5 - 0.5 * 0.5);
  EXPECT_NEAR(FraunhoferIntensity(pair, 3, distance, 36, 30), 0, 1e-12);
  for (const int i : {1, 20, 29, 50, 100}) {
    const double x = i - 29.5;
    const double reach = std::sqrt(distance * distance + x * x + 0.25);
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
        Case{10.001, Regime::kGeometricShadow}, Case{INFINITY, Regime::kGeometricShadow}}) {
    EXPECT_EQ(RegimeOf(c.fresnel), c.regime) << c.fresnel;
  }
  EXPECT_EQ(RegimeName(Regime::kFraunhofer), "Fraunhofer");
  EXPECT_EQ(RegimeName(Regime::kFresnel), "Fresnel");
  EXPECT_EQ(RegimeName(Regime::kGeometricShadow), "geometric shadow");
}

TEST(FieldModel, TheTwoNames) {
  EXPECT_EQ(ModelNamed("instant"), FieldModel::kInstant);
  EXPECT_EQ(ModelNamed("intensity"), FieldModel::kIntensity);
  EXPECT_EQ(ModelNamed("classic"), std::nullopt);
  EXPECT_EQ(ModelName(FieldModel::kInstant), "instant");
  EXPECT_EQ(ModelName(FieldModel::kIntensity), "intensity");
}

}  // namespace
}  // namespace field
