// The six-byte layout, the exact conversions and the rounding to a whole number.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "platform/real6/real6.h"
#include "platform/real6/real6_unpacked.h"
#include "platform/stop/stop.h"

namespace {

using platform::Real6;
using platform::RunError;
using platform::RunErrorCode;

// Takes the bytes in storage order: the exponent, then the fraction from its low byte to its high
// byte, with the sign in the top bit of b5. For 0x82 and b5 = 0x40 the exponent is 130 and the
// fraction 2^38, so the value is (2^39 + 2^38) * 2^(130 - 168) = 2 + 1 = 3.
Real6 FromBytes(std::uint8_t e, std::uint8_t b1, std::uint8_t b2, std::uint8_t b3, std::uint8_t b4,
                std::uint8_t b5) {
  return Real6::FromBytes({e, b1, b2, b3, b4, b5});
}

TEST(Real6Layout, KnownEncodings) {
  struct Encoding {
    Real6 bytes;
    double value;
  };
  const Encoding encodings[] = {
      {FromBytes(0x81, 0, 0, 0, 0, 0), 1.0},
      {FromBytes(0x81, 0, 0, 0, 0, 0x80), -1.0},
      {FromBytes(0x80, 0, 0, 0, 0, 0), 0.5},
      {FromBytes(0x82, 0, 0, 0, 0, 0x40), 3.0},
      {FromBytes(0x87, 0, 0, 0, 0, 0x48), 100.0},
      {FromBytes(0x81, 0x01, 0, 0, 0, 0), 1.0 + std::ldexp(1.0, -39)},
      {FromBytes(0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), 2.0 - std::ldexp(1.0, -39)},
      {FromBytes(0x01, 0, 0, 0, 0, 0), std::ldexp(1.0, -128)},
      {FromBytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF),
       -(std::ldexp(1.0, 127) - std::ldexp(1.0, 87))},
      {Real6{}, 0.0},
  };
  // Exact comparison is right here: a 40-bit significand and this exponent range fit a double
  // without rounding.
  for (const Encoding& e : encodings) EXPECT_EQ(e.bytes.ToDouble(), e.value);
  EXPECT_EQ(Real6::FromInt(1), FromBytes(0x81, 0, 0, 0, 0, 0));
  EXPECT_EQ(Real6::FromInt(-3), FromBytes(0x82, 0, 0, 0, 0, 0xC0));
  EXPECT_EQ(Real6::FromInt(100), FromBytes(0x87, 0, 0, 0, 0, 0x48));
}

TEST(Real6Layout, TwoPiIsTheNearestValueToTwoPi) {
  EXPECT_EQ(platform::kTwoPi, FromBytes(0x83, 0x21, 0xA2, 0xDA, 0x0F, 0x49));
  // The value lies in [4, 8), so its last place is worth 2^(2 - 39) = 2^-37. Lying within half of
  // that makes it the nearest Real6; the error of 2 * M_PI itself is far smaller.
  const double ulp = std::ldexp(1.0, 2 - 39);
  EXPECT_LE(std::fabs(platform::kTwoPi.ToDouble() - 2 * M_PI), ulp / 2);
  EXPECT_EQ(platform::FormatReal(platform::kTwoPi), "6.28318530718");
}

TEST(Real6Layout, UnpackAndPackRoundTripEveryValue) {
  std::mt19937_64 random(7);
  for (int i = 0; i < 100'000; ++i) {
    Real6::Bytes bytes{};
    for (std::uint8_t& b : bytes) b = static_cast<std::uint8_t>(random());
    // Many byte patterns share the value zero, so a round trip could not be expected to restore
    // their other bytes. About one draw in 256 is skipped.
    if (bytes[0] == 0) continue;
    const Real6 x = Real6::FromBytes(bytes);
    ASSERT_EQ(platform::real6::Pack(platform::real6::Unpack(x)), x);
  }
  // A zero exponent byte is zero whatever the other bytes hold.
  EXPECT_TRUE(platform::real6::Unpack(FromBytes(0, 1, 2, 3, 4, 0xFF)).IsZero());
}

// The order keys order every value as its double does, zeros of either
// sign and odd bytes behind a zero exponent alike; a magnitude key gives
// its positive value back.
TEST(Real6Layout, OrderKeysFollowTheValues) {
  std::mt19937_64 random(6);
  // The order matters, since the loop below compares neighbours: plain zero meets a zero with the
  // sign bit and odd bytes set, and the largest value meets its negative. The last entry is the
  // smallest positive value, 2^-128.
  std::vector<Real6> values = {Real6(),
                               FromBytes(0, 0xFF, 1, 2, 3, 0x80),
                               -Real6::FromInt(1),
                               FromBytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F),
                               FromBytes(0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF),
                               FromBytes(1, 0, 0, 0, 0, 0)};
  for (int k = 0; k < 2000; ++k) {
    const std::uint64_t bits = random();
    // The low byte of the draw becomes the exponent, so a few of the 2000 values are zeros with
    // random bytes behind them.
    values.push_back(
        FromBytes(static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                  static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24),
                  static_cast<std::uint8_t>(bits >> 32), static_cast<std::uint8_t>(bits >> 40)));
  }
  for (std::size_t k = 0; k + 1 < values.size(); ++k) {
    const Real6 a = values[k];
    const Real6 b = values[k + 1];
    SCOPED_TRACE(platform::HexBytes(a) + " against " + platform::HexBytes(b));
    // Less-than and equality are checked separately, so that two different values sharing one key
    // would fail as well as two in the wrong order.
    EXPECT_EQ(platform::real6::OrderKey(a) < platform::real6::OrderKey(b),
              a.ToDouble() < b.ToDouble());
    EXPECT_EQ(platform::real6::OrderKey(a) == platform::real6::OrderKey(b),
              a.ToDouble() == b.ToDouble());
    const Real6 back = platform::real6::FromMagnitudeKey(platform::real6::MagnitudeKey(a));
    if (a.IsZero()) {
      EXPECT_TRUE(back.IsZero());
    } else {
      // The magnitude key drops the sign, so a negative value comes back negated. Zeros are tested
      // apart because their leftover bytes need not return.
      EXPECT_EQ(back, a.IsNegative() ? -a : a);
    }
  }
}

TEST(Real6FromInt, IsExactOverTheWholeRange) {
  // Any 32-bit magnitude fits the 40-bit significand, so nothing may be rounded. The minimum is
  // the delicate one: its magnitude, 2^31, has no positive std::int32_t.
  const std::int32_t values[] = {0,
                                 1,
                                 -1,
                                 2,
                                 6400,
                                 -6400,
                                 12345678,
                                 (1 << 30) + 1,
                                 std::numeric_limits<std::int32_t>::max(),
                                 std::numeric_limits<std::int32_t>::min(),
                                 std::numeric_limits<std::int32_t>::min() + 1};
  for (std::int32_t v : values) {
    EXPECT_EQ(Real6::FromInt(v).ToDouble(), static_cast<double>(v)) << v;
    EXPECT_EQ(platform::Round(Real6::FromInt(v)), v);
  }
}

TEST(Real6Round, NearestWithHalvesAwayFromZero) {
  struct Case {
    const char* token;  // read by the reader, so each is the nearest Real6
    std::int32_t expected;
  };
  // Near 20 the Real6 spacing is 2^-35, about 3e-11, so 20.499999999 stays distinct from 20.5 and
  // must go down. 3e-39 is just above the smallest positive value. The minimum is written as
  // -2147483647 - 1 because the literal 2147483648 does not fit an int.
  const Case cases[] = {
      {"20.5", 21},
      {"-20.5", -21},
      {"20.499999999", 20},
      {"0.5", 1},
      {"-0.5", -1},
      {"0.4999999999", 0},
      {"3e-39", 0},
      {"1e-5", 0},
      {"99.99999999", 100},
      {"2147483647", 2147483647},
      {"2147483646.5", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"-2147483647.5", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::Round(platform::ParseReal(c.token).value()), c.expected) << c.token;
  }
}

TEST(Real6Round, OutOfRangeStopsWith207) {
  // The first two are the nearest halves outside the range: rounding away from zero takes them to
  // 2147483648 and -2147483649, one past either limit.
  for (const char* text : {"2147483647.5", "-2147483648.5", "1e10", "-1e30", "1.5e38"}) {
    const Real6 x = platform::ParseReal(text).value();
    try {
      platform::Round(x);
      // Reached only when Round returns normally; without it a missing error would pass unnoticed.
      ADD_FAILURE() << text << " did not stop";
    } catch (const RunError& error) {
      EXPECT_EQ(error.code(), RunErrorCode::kInvalidOperation) << text;
    }
  }
}

TEST(Real6Sqrt, NegativeStopsWith207AndZeroGivesZero) {
  EXPECT_TRUE(platform::Sqrt(Real6{}).IsZero());
  // 4182 squared is 17489124, which Real6 holds exactly, so the root must come out exact too.
  EXPECT_EQ(platform::Sqrt(Real6::FromInt(4182 * 4182)), Real6::FromInt(4182));
  try {
    platform::Sqrt(Real6::FromInt(-1));
    ADD_FAILURE() << "no stop";
  } catch (const RunError& error) {
    EXPECT_EQ(error.code(), RunErrorCode::kInvalidOperation);
  }
}

TEST(Real6Format, TwelveSignificantDigits) {
  struct Case {
    const char* token;
    const char* text;
  };
  // 1e10 has eleven digits and is written out, while 1e12 would need thirteen and takes the
  // exponent form, with at least two exponent digits. The last case is cut to twelve digits,
  // dropping the final 345.
  const Case cases[] = {
      {"0", "0"},
      {"100", "100"},
      {"-2.5", "-2.5"},
      {"0.1", "0.1"},
      {"1e10", "10000000000"},
      {"1e12", "1e+12"},
      {"1.5e38", "1.5e+38"},
      {"1e-5", "1e-05"},
      {"123456789012345", "1.23456789012e+14"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::FormatReal(platform::ParseReal(c.token).value()), c.text) << c.token;
  }
}

TEST(Real6Format, HexBytesInStorageOrder) {
  struct Case {
    Real6 value;
    const char* hex;
  };
  // Two lower-case digits per byte, exponent first, so the sign of -1 shows up in the last pair,
  // 80.
  const Case cases[] = {
      {Real6{}, "000000000000"},
      {FromBytes(0x81, 0, 0, 0, 0, 0x80), "810000000080"},
      {FromBytes(0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F), "81ffffffff7f"},
      {platform::kTwoPi, "8321a2da0f49"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::HexBytes(c.value), c.hex) << c.hex;
}

}  // namespace
