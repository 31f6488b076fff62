// The sine against the MPFR model: the first quadrant, the rest of the first
// turn, the reduction region the prompts reach, far arguments, and the edges
// where the rules change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/real6.h"
#include "real6_oracle.h"

namespace {

using platform::Real6;
using platform::Sin;
using real6_oracle::Hex;
using real6_oracle::Make;

constexpr std::uint64_t kFracMask = (std::uint64_t{1} << 39) - 1;

Real6 FromDouble(double value) {  // nearest Real6 below, enough for sampling a range
  if (value == 0) return Real6{};
  int exponent = 0;
  const double m = std::frexp(std::fabs(value), &exponent);  // value = m * 2^exponent
  const auto sig = static_cast<std::uint64_t>(std::ldexp(m, 40));
  return Make(value < 0, exponent + 128, sig & kFracMask);
}

// Checks x and -x, and that the sine is odd.
void ExpectSinMatches(Real6 x, std::vector<std::string>& failures) {
  for (Real6 argument : {x, -x}) {
    const real6_oracle::Outcome expected = real6_oracle::Sin(argument);
    const Real6 actual = Sin(argument);
    if (expected.error || !(actual == expected.value)) {
      if (failures.size() < 10) {
        failures.push_back("sin [" + Hex(argument) + "]: got " + Hex(actual) + ", expected " +
                           Hex(expected.value));
      }
    }
  }
}

std::string Join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// Random arguments spread uniformly over [low, high).
void CheckUniform(double low, double high, int count, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> draw(low, high);
  std::vector<std::string> failures;
  for (int i = 0; i < count; ++i) ExpectSinMatches(FromDouble(draw(random)), failures);
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, FirstQuadrant) { CheckUniform(0, M_PI / 2, 150'000, 1); }

TEST(Real6Sin, EveryExponentOfTheFirstQuadrant) {
  // Each exponent from 2^-21 up to 1, with random significands.
  std::mt19937_64 random(2);
  std::vector<std::string> failures;
  for (int exponent = 108; exponent <= 129; ++exponent) {
    for (int i = 0; i < 5'000; ++i) ExpectSinMatches(Make(false, exponent, random() & kFracMask), failures);
  }
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, RestOfTheFirstTurn) { CheckUniform(M_PI / 2, 2 * M_PI, 150'000, 3); }

TEST(Real6Sin, ReductionRegionUpTo19) { CheckUniform(2 * M_PI, 19.5, 150'000, 4); }

TEST(Real6Sin, FarArguments) {
  // Up to the largest values: the reduction of every exponent.
  std::mt19937_64 random(5);
  std::vector<std::string> failures;
  for (int exponent = 131; exponent <= 255; ++exponent) {
    for (int i = 0; i < 400; ++i) ExpectSinMatches(Make(false, exponent, random() & kFracMask), failures);
  }
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, NearTheZerosAndPeaks) {
  // The Real6 values closest to multiples of pi/2, where the reduced argument
  // nearly vanishes, and the stored 2*pi itself.
  std::vector<std::string> failures;
  for (int k = 1; k <= 12; ++k) {
    const Real6 centre = FromDouble(k * M_PI / 2);
    const Real6::Bytes& bytes = centre.ToBytes();
    std::uint64_t fraction = 0;
    for (unsigned i = 0; i < 5; ++i) fraction |= std::uint64_t{bytes[1 + i]} << (8 * i);
    for (int step = -3; step <= 3; ++step) {
      ExpectSinMatches(Make(false, bytes[0], (fraction + static_cast<std::uint64_t>(step)) & kFracMask),
                       failures);
    }
  }
  ExpectSinMatches(platform::kTwoPi, failures);
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, TinyArgumentsAreReturnedUnchanged) {
  std::mt19937_64 random(6);
  for (int exponent : {1, 50, 100, 107}) {
    for (int i = 0; i < 100; ++i) {
      const Real6 x = Make(random() & 1, exponent, random() & kFracMask);
      EXPECT_EQ(Hex(Sin(x)), Hex(x));
    }
  }
  EXPECT_EQ(Hex(Sin(Real6{})), Hex(Real6{}));
  // From 2^-21 on the sine is computed; it still rounds to the argument there.
  std::vector<std::string> failures;
  for (std::uint64_t fraction : {std::uint64_t{0}, std::uint64_t{1}, kFracMask}) {
    ExpectSinMatches(Make(false, 108, fraction), failures);
  }
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, FromTwoPiTimesTwoTo39OnTheResultIsZero) {
  const Real6::Bytes& two_pi = platform::kTwoPi.ToBytes();
  std::uint64_t fraction = 0;
  for (unsigned i = 0; i < 5; ++i) fraction |= std::uint64_t{two_pi[1 + i]} << (8 * i);
  const int boundary_exponent = two_pi[0] + 39;
  const Real6 boundary = Make(false, boundary_exponent, fraction);  // kTwoPi * 2^39
  const Real6 below = Make(false, boundary_exponent, fraction - 1);
  for (Real6 x : {boundary, -boundary, Make(false, boundary_exponent, fraction + 1),
                  Make(false, 200, 12345), Make(true, 255, kFracMask)}) {
    EXPECT_TRUE(Sin(x).IsZero()) << Hex(x);
  }
  EXPECT_FALSE(Sin(below).IsZero());
  std::vector<std::string> failures;
  ExpectSinMatches(below, failures);
  ExpectSinMatches(boundary, failures);
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

// One wave term squared, sin((2*pi/lambda) * r)^2 with r = sqrt(sqrt(D*D +
// dx*dx)^2 + dy*dy), against the values the simulator is known to show.
struct TermSample {
  int wavelength, distance, dx, dy;
  double expected, tolerance;
};

TEST(Real6Sin, KnownSquaredWaveTerms) {
  const TermSample samples[] = {
      {100, 50, 0, 0, 0, 1e-20},  // phase pi: the stored 2*pi/100*50 lands next to it
      {100, 50, -1, 0, 3.94705e-7, 5e-12},
      {100, 50, 1, 0, 3.94705e-7, 5e-12},
      {100, 50, -29, -29, 0.634564, 5e-7},
      {100, 0, 1, 0, 3.94265e-3, 5e-9},
      {100, 0, 25, 0, 1.00000, 5e-6},
      {50, 20, 0, 0, 0.345492, 5e-7},
  };
  for (const TermSample& s : samples) {
    const Real6 d = Real6::FromInt(s.distance);
    Real6 r = platform::Sqrt(d * d + Real6::FromInt(s.dx * s.dx));
    r = platform::Sqrt(r * r + Real6::FromInt(s.dy * s.dy));
    const Real6 term = Sin((platform::kTwoPi / Real6::FromInt(s.wavelength)) * r);
    EXPECT_NEAR((term * term).ToDouble(), s.expected, s.tolerance)
        << "lambda " << s.wavelength << ", D " << s.distance << ", dx " << s.dx << ", dy " << s.dy;
  }
}

}  // namespace
