// The number reader: which tokens it takes, and what they read as.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "platform/real6/real6.h"

namespace {

using platform::ParseReal;
using platform::ParseTypedReal;
using platform::Real6;

struct ValidToken {
  const char* token;
  double value;  // exact, or the nearest double when tolerance is not 0
  double relative_tolerance = 0;
};

TEST(Real6Parse, ValidTokens) {
  const ValidToken tokens[] = {
      {"100", 100},
      {"50", 50},
      {".5", 0.5},
      {"5.", 5},
      {".", 0},  // a point alone is 0
      {"-2.5e1", -25},
      {"+1E$A", 1e10},
      {"0.5", 0.5},
      {"1000", 1000},
      {"-3", -3},
      {"1.3e19", 1.3e19, 1e-12},
      {"1e-40", 0},  // below the range
      {"1.5e38", 1.5e38, 1e-12},
      {"1e-$A", 1e-10, 1e-12},
      {"0.0000000000000000000000001e$3f", 1e38, 1e-12},  // exponent 63, scale 38
      {"-0", 0},
      {"+.", 0},
      {".e5", 0},  // the mantissa is a point alone, so 0
      {"007", 7},
      {"0.000000000001e-62", 0},  // scale -74, the lowest taken
      {"1e+38", 1e38, 1e-12},
      {"3.14159265358979323846264338327950288", 3.14159265358979323846, 1e-12},
      // Either side of the rounding boundary at the top of the range ...
      {"1.7014118346039186e38", std::ldexp(1.0, 127) - std::ldexp(1.0, 87)},
      // ... and at the bottom.
      {"2.9387358770543824e-39", std::ldexp(1.0, -128)},
      {"2.9387358770543823e-39", 0},
  };
  for (const ValidToken& t : tokens) {
    const std::optional<Real6> result = ParseReal(t.token);
    ASSERT_TRUE(result.has_value()) << t.token;
    if (t.relative_tolerance == 0) {
      EXPECT_EQ(result->ToDouble(), t.value) << t.token;
      if (t.value == 0) {
        EXPECT_EQ(*result, Real6{}) << t.token << ": zero is six zero bytes";
      }
    } else {
      EXPECT_NEAR(result->ToDouble(), t.value, std::fabs(t.value) * t.relative_tolerance)
          << t.token;
    }
  }
}

TEST(Real6Parse, InvalidTokens) {
  const char* const tokens[] = {
      "1,5",
      "12a",
      "12abc",
      "abc",
      "+",
      "-",
      "e5",
      "1e",
      "1e64",
      "1e39",
      "2e38",
      "0.000000000001e-63",  // scale -75
      "",
      "1e+",
      "1e$",
      "1e$40",
      "1E+$3F",
      "1..5",
      "1.5.",
      "--1",
      "+-1",
      " 1",
      "1 ",
      "1e5.0",
      "$A",
      "1E$G",
      "0x10",
      "1d5",
      "1e-64",
      "1.7014118346039187e38",                                              // rounds up to 2^127
      "12345678901234567890123456789012345678901234567890123456789012345",  // 65 characters
  };
  for (const char* token : tokens)
    EXPECT_FALSE(ParseReal(token).has_value()) << '"' << token << '"';
}

TEST(Real6Parse, LongTokensUpToTheConsoleLimit) {
  // 64 characters: 63 digits after the point of "." would be scale -63.
  const std::string sixty_four_digits(64, '9');
  EXPECT_FALSE(ParseReal(sixty_four_digits).has_value());  // far beyond the range
  const std::string small = "." + std::string(62, '0') + "1";
  ASSERT_EQ(small.size(), 64u);
  EXPECT_EQ(ParseReal(small), std::optional<Real6>(Real6{}));  // 1e-63 reads as 0
  const std::string one = "1." + std::string(62, '0');
  EXPECT_EQ(ParseReal(one), std::optional<Real6>(Real6::FromInt(1)));
}

// A number typed alone: every byte up to 32 around it is a blank; one inside
// it, or nothing but blanks, is no number.
TEST(Real6Parse, TypedNumbersWithTheBlanksAroundThem) {
  struct Case {
    std::string text;
    std::optional<Real6> value;
  };
  const Real6 two_and_a_half = *ParseReal("2.5");
  const std::vector<Case> cases = {
      {"2.5", two_and_a_half},
      {"  2.5\t", two_and_a_half},
      {std::string("\x01\x1f 2.5 \r\n", 8), two_and_a_half},
      {std::string("\0002.5\0", 5), two_and_a_half},
      {"2. 5", std::nullopt},
      {"2.5 3", std::nullopt},
      {"", std::nullopt},
      {" \t\r\n", std::nullopt},
      {"!2.5", std::nullopt},
      {"2.5\x7f", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseTypedReal(c.text), c.value) << '"' << c.text << '"';
  }
}

}  // namespace
