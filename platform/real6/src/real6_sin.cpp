// The sine of a Real6.
//
// A large argument is first brought below 2*pi the way the run-time always did
// it, in Real6 arithmetic with the stored 2*pi. What is left, an exact 40-bit
// value below 8 in magnitude, gets a correctly rounded sine computed with
// integers only, so every machine gives the same bits:
//  - the quadrant k and r = t - k*pi/2 in 128-bit fixed point (|r| <= pi/4);
//  - sin r = r * P(r^2) or cos r = C(r^2), Taylor polynomials in fixed point;
//  - first with 64-bit words; when that result lies too close to a rounding
//    midpoint for its error bound, again with 128-bit words.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>

#include "platform/real6/real6.h"
#include "platform/real6/real6_unpacked.h"

namespace platform {
namespace {

using real6::Uint128;
using real6::Unpacked;

constexpr Uint128 Make128(std::uint64_t high, std::uint64_t low) {
  return static_cast<Uint128>(high) << 64 | low;
}
constexpr std::uint64_t High(Uint128 x) {
  return static_cast<std::uint64_t>(x >> 64);
}
constexpr std::uint64_t Low(Uint128 x) {
  return static_cast<std::uint64_t>(x);
}
constexpr int CountLeadingZeros(Uint128 x) {
  return High(x) != 0 ? std::countl_zero(High(x)) : 64 + std::countl_zero(Low(x));
}

// pi/2 * 2^125, rounded to the nearest integer.
constexpr Uint128 kHalfPi125 = Make128(0x3243F6A8885A308D, 0x313198A2E0370734);
// 2/pi * 2^64, for choosing the quadrant only.
constexpr std::uint64_t kTwoOverPi64 = 0xA2F9836E4E44152A;

constexpr std::uint64_t MulHigh(std::uint64_t a, std::uint64_t b) {
  return High(static_cast<Uint128>(a) * b);
}

// The upper 128 bits of the 256-bit product.
constexpr Uint128 MulHigh(Uint128 a, Uint128 b) {
  const Uint128 low_low = static_cast<Uint128>(Low(a)) * Low(b);
  const Uint128 low_high = static_cast<Uint128>(Low(a)) * High(b);
  const Uint128 high_low = static_cast<Uint128>(High(a)) * Low(b);
  const Uint128 high_high = static_cast<Uint128>(High(a)) * High(b);
  const Uint128 middle = static_cast<Uint128>(High(low_low)) + Low(low_high) + Low(high_low);
  return high_high + High(low_high) + High(high_low) + High(middle);
}

// Fixed-point numbers with the binary point below the top bit: one is the top
// bit. Coefficients 1/n!, truncated (successive exact divisions of one by n).
template <typename Word, std::size_t kCount>
constexpr std::array<Word, kCount> InverseFactorials(std::size_t first, std::size_t step) {
  constexpr int kBits = static_cast<int>(sizeof(Word) * 8);
  std::array<Word, kCount> table{};
  Word value = Word{1} << (kBits - 1);
  std::size_t n = 0;
  for (std::size_t i = 0; i < kCount; ++i) {
    for (; n < first + i * step;) value /= static_cast<Word>(++n);
    table[i] = value;
  }
  return table;
}

// Enough terms that the first left out is below the last bit of the word,
// for |r| <= pi/4 (r^2 < 0.62).
constexpr auto kSinTerms64 = InverseFactorials<std::uint64_t, 10>(1, 2);  // 1/1!, 1/3!, ...
constexpr auto kCosTerms64 = InverseFactorials<std::uint64_t, 10>(0, 2);  // 1/0!, 1/2!, ...
constexpr auto kSinTerms128 = InverseFactorials<Uint128, 16>(1, 2);
constexpr auto kCosTerms128 = InverseFactorials<Uint128, 16>(0, 2);

// sum of (-1)^i c[i] z^i, z with its point above the top bit (z < 1), taken
// as sum of (z^2)^k (c[2k] - c[2k+1] z): every part is positive (c[i+1] <
// c[i] / 2), and the pairs are independent, which halves the chain of
// dependent multiplications.
template <typename Word, std::size_t kCount>
constexpr Word AlternatingPolynomial(const std::array<Word, kCount>& c, Word z) {
  static_assert(kCount % 2 == 0);
  std::array<Word, kCount / 2> pairs{};
  for (std::size_t k = 0; k < kCount / 2; ++k) pairs[k] = c[2 * k] - MulHigh(c[2 * k + 1], z);
  const Word z_squared = MulHigh(z, z);
  Word sum = pairs[kCount / 2 - 1];
  for (std::size_t k = kCount / 2 - 1; k-- > 0;) sum = pairs[k] + MulHigh(sum, z_squared);
  return sum;
}

// The reduced argument: quadrant k (0..4) and |r| as a 125-bit fraction.
struct Quadrant {
  unsigned k = 0;
  bool r_negative = false;
  Uint128 r = 0;  // |t - k*pi/2| * 2^125
};

// t = sig * 2^(exp - kExpBias - kFracBits) with 2^-21 <= |t| < 8.
Quadrant Reduce(const Unpacked& t) {
  const Uint128 t125 = static_cast<Uint128>(t.sig)
                       << (t.exp - real6::kExpBias - real6::kFracBits + 125);
  const std::uint64_t scaled = MulHigh(High(t125), kTwoOverPi64);  // t*2/pi * 2^61
  Quadrant q;
  q.k = static_cast<unsigned>((scaled + (std::uint64_t{1} << 60)) >> 61);
  const Uint128 multiple = kHalfPi125 * q.k;
  q.r_negative = t125 < multiple;
  q.r = q.r_negative ? multiple - t125 : t125 - multiple;
  return q;
}

// A candidate for the result: sig * 2^(exp - kExpBias - kWorkTop), sig < 2^64.
struct Approximation {
  int exp = 0;
  std::uint64_t sig = 0;
};

// Units of the working word's last bit that the 64-bit path may be off by;
// its analysis bounds the error by 2^4 of them, and tests see at most 4.
constexpr std::uint64_t kFastPathSlack = 1u << 8;

Approximation FastPath(const Quadrant& q) {
  const std::uint64_t r64 = static_cast<std::uint64_t>(q.r >> 61);  // r * 2^64
  const std::uint64_t z = MulHigh(r64, r64);                        // r^2 * 2^64
  if ((q.k & 1) != 0) return {128, AlternatingPolynomial(kCosTerms64, z)};
  const int shift = CountLeadingZeros(q.r);
  const std::uint64_t r_top = High(q.r << shift);  // r * 2^(61 + shift)
  return {131 - shift, MulHigh(r_top, AlternatingPolynomial(kSinTerms64, z))};
}

Approximation SlowPath(const Quadrant& q) {
  const Uint128 r128 = q.r << 3;
  const Uint128 z = MulHigh(r128, r128);
  Uint128 value = 0;
  int exp = 128;
  if ((q.k & 1) != 0) {
    value = AlternatingPolynomial(kCosTerms128, z);
  } else {
    const int shift = CountLeadingZeros(q.r);
    value = MulHigh(q.r << shift, AlternatingPolynomial(kSinTerms128, z));
    exp = 131 - shift;
  }
  // Its error lies far below the bits dropped here; a sine of a nonzero
  // rational is never exactly a midpoint, so the sticky bit is always right.
  return {exp, High(value) | static_cast<std::uint64_t>(Low(value) != 0)};
}

Unpacked SinReduced(const Unpacked& t) {
  // Below 2^-21 the sine rounds to the argument itself.
  constexpr int kTinyExp = real6::kExpBias - 21;
  if (t.exp < kTinyExp) return t;
  const Quadrant q = Reduce(t);
  // A 40-bit argument is never an exact multiple of pi/2; this keeps every
  // path defined all the same.
  if (q.r == 0 && (q.k & 1) == 0) return {};
  // sin(t) = sin r, cos r, -sin r, -cos r, sin r for k = 0..4; sine is odd.
  const bool lower_half = (q.k & 2) != 0;
  const bool odd_r = (q.k & 1) == 0 && q.r_negative;
  const bool negative = (t.negative != lower_half) != odd_r;
  Approximation a = FastPath(q);
  real6::Normalize(a.exp, a.sig);
  const std::uint64_t below = a.sig & ((std::uint64_t{1} << real6::kRoundBits) - 1);
  const std::uint64_t distance =
      below > real6::kRoundHalf ? below - real6::kRoundHalf : real6::kRoundHalf - below;
  if (distance <= kFastPathSlack) {
    a = SlowPath(q);
    real6::Normalize(a.exp, a.sig);
  }
  return real6::RoundPack(negative, a.exp, a.sig);
}

bool MagnitudeBelow(const Unpacked& a, const Unpacked& b) {
  return a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig);
}

// The integer part, truncated toward zero.
Unpacked Truncate(Unpacked y) {
  const int fraction_bits = real6::kExpBias + real6::kFracBits - y.exp;
  if (fraction_bits <= 0) return y;
  if (fraction_bits > real6::kFracBits) return {};
  y.sig &= ~((std::uint64_t{1} << fraction_bits) - 1);
  return y;
}

}  // namespace

Real6 Sin(Real6 x) {
  Unpacked t = real6::Unpack(x);
  if (t.exp < real6::kExpBias - 21) return x;
  const Unpacked two_pi = real6::Unpack(kTwoPi);
  if (!MagnitudeBelow(t, two_pi)) {
    // 2*pi * Frac(x / 2*pi), each step a rounded Real6 operation.
    const Unpacked turns = real6::Divide(t, two_pi);
    const Unpacked fraction = real6::Subtract(turns, Truncate(turns));
    t = real6::Multiply(two_pi, fraction);
    if (t.IsZero()) return Real6{};
  }
  return real6::Pack(SinReduced(t));
}

}  // namespace platform
