// The sine against the MPFR model: the first quadrant, the rest of the first
// turn, the reduction region the prompts reach, far arguments, and the edges
// where the rules change.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/real6/real6.h"
#include "real6_oracle.h"

namespace {

using platform::HexBytes;
using platform::Real6;
using platform::Sin;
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
        failures.push_back("sin [" + HexBytes(argument) + "]: got " + HexBytes(actual) +
                           ", expected " + HexBytes(expected.value));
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
  for (int i = 0; i < real6_oracle::Cases(count); ++i)
    ExpectSinMatches(FromDouble(draw(random)), failures);
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, FirstQuadrant) {
  CheckUniform(0, M_PI / 2, 100'000, 1);
}

TEST(Real6Sin, EveryExponentOfTheFirstQuadrant) {
  // Each exponent from 2^-21 up to 1, with random significands.
  std::mt19937_64 random(2);
  std::vector<std::string> failures;
  for (int exponent = 108; exponent <= 129; ++exponent) {
    for (int i = 0; i < real6_oracle::Cases(5'000); ++i)
      ExpectSinMatches(Make(false, exponent, random() & kFracMask), failures);
  }
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, RestOfTheFirstTurn) {
  CheckUniform(M_PI / 2, 2 * M_PI, 100'000, 3);
}

TEST(Real6Sin, ReductionRegionUpTo19) {
  CheckUniform(2 * M_PI, 19.5, 100'000, 4);
}

TEST(Real6Sin, FarArguments) {
  // Up to the largest values: the reduction of every exponent.
  std::mt19937_64 random(5);
  std::vector<std::string> failures;
  for (int exponent = 131; exponent <= 255; ++exponent) {
    for (int i = 0; i < real6_oracle::Cases(400); ++i)
      ExpectSinMatches(Make(false, exponent, random() & kFracMask), failures);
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
      ExpectSinMatches(
          Make(false, bytes[0], (fraction + static_cast<std::uint64_t>(step)) & kFracMask),
          failures);
    }
  }
  ExpectSinMatches(platform::kTwoPi, failures);
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, ArgumentsWhoseSineLiesNextToARoundingMidpoint) {
  // Found by a search with MPFR: the exact sine of each lies within 2^-22 of
  // a unit of the last place from a midpoint, so any error in the last bits
  // beyond that shows as a wrong rounding.
  struct Argument {
    int exponent;
    std::uint64_t fraction;
  };
  const Argument arguments[] = {
      {109, 0x689767D17D},  // 1.73294118e-06: +5.1e-08 ulp
      {109, 0x689768019F},  // 1.7329412e-06: +3.3e-08 ulp
      {110, 0x5352C6BCB4},  // 3.14896323e-06: -2.2e-08 ulp
      {110, 0x5352C6BF0C},  // 3.14896323e-06: -2.6e-08 ulp
      {111, 0x052017EA7C},  // 3.96744504e-06: -8.6e-09 ulp
      {111, 0x3FFFFFE08B},  // 5.72204584e-06: +1.3e-07 ulp
      {112, 0x4ED3631165},  // 1.23277742e-05: -5.3e-08 ulp
      {112, 0x5FC837C115},  // 1.33384526e-05: +1.1e-07 ulp
      {113, 0x1917BFDB22},  // 1.82500805e-05: +3.1e-08 ulp
      {113, 0x569331FE11},  // 2.55793311e-05: -6.0e-08 ulp
      {114, 0x338AE409B6},  // 4.28062778e-05: +5.0e-08 ulp
      {114, 0x47FEE8601A},  // 4.76826986e-05: -8.4e-08 ulp
      {115, 0x2F7B061EFE},  // 8.36756526e-05: -1.8e-08 ulp
      {115, 0x4D03B9CCAC},  // 9.77585572e-05: +5.1e-08 ulp
      {116, 0x108DAD525C},  // 0.00013785689: +4.7e-08 ulp
      {116, 0x3FEC6FCAAB},  // 0.00018303259: +4.1e-08 ulp
      {117, 0x29F4EB2EF4},  // 0.000324166705: -1.5e-07 ulp
      {117, 0x33F4DF59E0},  // 0.000343239847: +1.1e-07 ulp
      {118, 0x23DA3FC571},  // 0.000625047819: -1.9e-07 ulp
      {118, 0x5295724381},  // 0.00080331335: -1.8e-07 ulp
      {119, 0x18187733FA},  // 0.0011603971: -1.6e-07 ulp
      {119, 0x6DF8140541},  // 0.00181555981: +1.7e-07 ulp
      {120, 0x37810D9604},  // 0.00280005056: +6.8e-08 ulp
      {120, 0x660FDF6AFB},  // 0.00351046757: -6.4e-08 ulp
      {121, 0x05012C51B1},  // 0.00405897774: -9.0e-08 ulp
      {121, 0x542BBF91D8},  // 0.00647494177: +1.4e-08 ulp
      {122, 0x3666A9FEA5},  // 0.0111328755: +9.3e-08 ulp
      {122, 0x589ED277C9},  // 0.0132214599: +6.9e-08 ulp
      {123, 0x0F4B08772B},  // 0.0174918332: -4.4e-08 ulp
      {123, 0x457D9A870C},  // 0.024107744: -8.8e-09 ulp
      {124, 0x07FB853FB4},  // 0.033198853: -3.8e-08 ulp
      {124, 0x3F3724699D},  // 0.0466834471: +8.2e-08 ulp
      {125, 0x4B39444C88},  // 0.0992303215: -7.5e-08 ulp
      {125, 0x564FD5B9FC},  // 0.10464446: +2.8e-08 ulp
      {126, 0x1CCA8BC9AC},  // 0.153116402: +1.2e-07 ulp
      {126, 0x596CA360BB},  // 0.212328484: +9.8e-09 ulp
      {127, 0x177C9B12A8},  // 0.295872541: -1.9e-08 ulp
      {127, 0x28EC9E6195},  // 0.329930257: -8.7e-09 ulp
      {128, 0x06A0C4292C},  // 0.525890598: -1.3e-07 ulp
      {128, 0x276D419186},  // 0.654010866: +2.2e-07 ulp
      {129, 0x118C442163},  // 1.13709308: -5.8e-08 ulp
      {129, 0x21819A5271},  // 1.26176766: -6.1e-08 ulp
      {129, 0x2C8D9FDABB},  // 1.34807203: +1.1e-07 ulp
      {130, 0x0394475BC4},  // 2.05592522: -1.1e-07 ulp
      {130, 0x06642F7A49},  // 2.09986484: -2.3e-07 ulp
      {130, 0x09D93421C3},  // 2.15388206: +1.4e-07 ulp
      {130, 0x124566676F},  // 2.28548584: -3.1e-08 ulp
      {130, 0x1C8894EB99},  // 2.44583629: +2.2e-07 ulp
      {130, 0x2E23A6D102},  // 2.720926: +4.8e-08 ulp
      {130, 0x54512AAB4D},  // 3.31745402: +9.4e-08 ulp
      {130, 0x5C97E9E875},  // 3.44677208: -1.8e-07 ulp
      {131, 0x062EB7C503},  // 4.19320286: +1.2e-07 ulp
      {131, 0x117E3CCFB6},  // 4.54665986: +9.5e-08 ulp
      {131, 0x42A7A4B306},  // 6.08296428: -1.4e-07 ulp
  };
  std::vector<std::string> failures;
  for (const Argument& a : arguments)
    ExpectSinMatches(Make(false, a.exponent, a.fraction), failures);
  EXPECT_TRUE(failures.empty()) << Join(failures);
}

TEST(Real6Sin, TinyArgumentsAreReturnedUnchanged) {
  std::mt19937_64 random(6);
  for (int exponent : {1, 50, 100, 107}) {
    for (int i = 0; i < 100; ++i) {
      const Real6 x = Make(random() & 1, exponent, random() & kFracMask);
      EXPECT_EQ(HexBytes(Sin(x)), HexBytes(x));
    }
  }
  EXPECT_EQ(HexBytes(Sin(Real6{})), HexBytes(Real6{}));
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
    EXPECT_TRUE(Sin(x).IsZero()) << HexBytes(x);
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
      {100, 50, -1, 0, 3.94705e-7, 5e-12}, {100, 50, 1, 0, 3.94705e-7, 5e-12},
      {100, 50, -29, -29, 0.634564, 5e-7}, {100, 0, 1, 0, 3.94265e-3, 5e-9},
      {100, 0, 25, 0, 1.00000, 5e-6},      {50, 20, 0, 0, 0.345492, 5e-7},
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
