// The working form of a Real6 and the integer steps every operation is made of.
//
// Each operation unpacks its operands, settles the special cases (a zero
// operand), does its work on integers and ends in RoundPack, the one place that
// rounds and decides overflow (run-time error 205) and underflow (the value 0).
// The packed operators of real6.h are defined at the end as exactly
// Pack(Add(Unpack(a), Unpack(b))) and so on, so a loop that keeps a running sum
// unpacked gets the same bits. real6.h and this header include each other;
// either may come first.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>

#include "platform/real6/real6.h"
#include "platform/stop/stop.h"

namespace platform::real6 {

// The format, named once.
inline constexpr int kExpBias = 129;
inline constexpr int kSigBits = 40;             // significant bits, the leading 1 included
inline constexpr int kFracBits = kSigBits - 1;  // bits stored; the leading 1 is implied
inline constexpr int kMaxExp = 255;             // largest exponent byte
inline constexpr std::uint64_t kHiddenBit = std::uint64_t{1} << kFracBits;
inline constexpr std::uint64_t kFracMask = kHiddenBit - 1;

// A value taken apart: sig * 2^(exp - kExpBias - kFracBits).
struct Unpacked {
  bool negative = false;
  int exp = 0;            // the exponent byte, 1..255; 0 for the value 0
  std::uint64_t sig = 0;  // kSigBits bits with the leading 1 at bit kFracBits; 0 for the value 0

  constexpr bool IsZero() const { return exp == 0; }
  friend constexpr bool operator==(const Unpacked&, const Unpacked&) = default;
};

// The six bytes as one little-endian 48-bit word: exponent in bits 0..7, the
// stored significand bits in 8..46, the sign in bit 47.
inline constexpr int kFracShift = 8;
inline constexpr int kSignShift = 47;
// A Real6 whose exponent byte is 0 is the value 0 whatever its other bytes.
[[gnu::always_inline]] constexpr Unpacked Unpack(Real6 x) {
  const std::uint64_t word = x.ToWord();
  const auto exp = static_cast<int>(word & 0xFF);
  if (exp == 0) return {};
  return {((word >> kSignShift) & 1) != 0, exp, ((word >> kFracShift) & kFracMask) | kHiddenBit};
}

// Requires exp in 0..255 and, unless exp is 0, sig normalised. Zero packs as
// six zero bytes, whatever its sign.
[[gnu::always_inline]] constexpr Real6 Pack(Unpacked u) {
  if (u.exp == 0) return Real6{};
  const std::uint64_t word = static_cast<std::uint64_t>(u.exp) | (u.sig & kFracMask) << kFracShift |
                             static_cast<std::uint64_t>(u.negative) << kSignShift;
  return Real6::FromWord(word);
}

// A value's magnitude as an integer in the order of magnitudes: the exponent
// byte above the stored significand bits, 0 for the value 0. Of two values
// of one sign the larger magnitude has the larger key.
constexpr std::uint64_t MagnitudeKey(Real6 x) {
  if (x.IsZero()) return 0;
  const std::uint64_t word = x.ToWord();
  return (word & 0xFF) << kFracBits | ((word >> kFracShift) & kFracMask);
}
// The positive value of a magnitude key.
constexpr Real6 FromMagnitudeKey(std::uint64_t key) {
  return Real6::FromWord((key >> kFracBits) | (key & kFracMask) << kFracShift);
}
// A value as an integer in the order of the values: its magnitude key,
// negated for a negative value; 0 for every zero.
constexpr std::int64_t OrderKey(Real6 x) {
  const auto magnitude = static_cast<std::int64_t>(MagnitudeKey(x));
  return x.IsNegative() ? -magnitude : magnitude;
}

// Stops the run with the given run-time error; kept out of line so the
// arithmetic's fast paths stay small.
[[noreturn]] void Stop(RunErrorCode code);

// Working significands: 64-bit words with the leading 1 at bit kWorkTop, so the
// 40 kept bits are followed by kRoundBits bits; a caller that drops nonzero bits
// below them ORs a 1 into bit 0 (sticky), which is all rounding needs to know.
// (With ties away from zero only a difference really needs it: elsewhere the
// round bit of the truncated value decides alone. Every caller keeps it all
// the same, so there is one contract.)
inline constexpr int kWorkTop = 62;
inline constexpr int kRoundBits = kWorkTop - kFracBits;
inline constexpr std::uint64_t kRoundHalf = std::uint64_t{1} << (kRoundBits - 1);

// Rounds sig * 2^(exp - kExpBias - kWorkTop), sig with its leading 1 at bit
// kWorkTop, to 40 bits, to nearest, a tie away from zero. Below 2^-128 after
// rounding it gives 0; nothing when the rounded magnitude reaches 2^127.
[[gnu::always_inline]] constexpr std::optional<Unpacked> TryRoundPack(bool negative, int exp,
                                                                      std::uint64_t sig) {
  std::uint64_t rounded = (sig + kRoundHalf) >> kRoundBits;
  if ((rounded >> kSigBits) != 0) {  // carried into the next power of two
    rounded >>= 1;
    ++exp;
  }
  if (exp > kMaxExp) return std::nullopt;
  if (exp < 1) return Unpacked{};
  return Unpacked{negative, exp, rounded};
}

// TryRoundPack for the arithmetic: an overflow stops the run with 205.
[[gnu::always_inline]] constexpr Unpacked RoundPack(bool negative, int exp, std::uint64_t sig) {
  const std::optional<Unpacked> r = TryRoundPack(negative, exp, sig);
  if (!r) Stop(RunErrorCode::kOverflow);
  return *r;
}

// Brings a nonzero sig (any leading bit up to 63; the sticky bit survives) to
// the leading 1 at bit kWorkTop, adjusting exp so the value stays the same.
[[gnu::always_inline]] constexpr void Normalize(int& exp, std::uint64_t& sig) {
  const int shift = std::countl_zero(sig) - (63 - kWorkTop);
  if (shift >= 0) {
    sig <<= shift;
    exp -= shift;
  } else {
    sig = sig >> 1 | (sig & 1);
    ++exp;
  }
}

[[gnu::always_inline]] constexpr Unpacked NormalizeRoundPack(bool negative, int exp,
                                                             std::uint64_t sig) {
  Normalize(exp, sig);
  return RoundPack(negative, exp, sig);
}

// x >> n with every bit shifted out ORed into bit 0; any n >= 0.
[[gnu::always_inline]] constexpr std::uint64_t ShiftRightJam(std::uint64_t x, int n) {
  if (n == 0) return x;
  if (n >= 64) return x != 0 ? 1 : 0;
  return x >> n | static_cast<std::uint64_t>((x << (64 - n)) != 0);
}

[[gnu::always_inline]] constexpr Unpacked Negate(Unpacked x) {
  if (!x.IsZero()) x.negative = !x.negative;
  return x;
}

// Guard bits for addition: the sum of two aligned significands stays below 2^63.
inline constexpr int kAddGuardBits = kWorkTop - 1 - kFracBits;

// The sum rounded once. An exact cancellation gives 0.
[[gnu::always_inline]] constexpr Unpacked Add(Unpacked a, Unpacked b) {
  if (b.IsZero()) return a;
  if (a.IsZero()) return b;
  if (a.exp < b.exp || (a.exp == b.exp && a.sig < b.sig)) {
    const Unpacked larger = b;
    b = a;
    a = larger;
  }
  // Both aligned with the leading 1 of the larger at bit kWorkTop - 1: worth
  // 2^(a.exp + 1 - kExpBias - kWorkTop) per unit in RoundPack's terms.
  const std::uint64_t big = a.sig << kAddGuardBits;
  const std::uint64_t small = ShiftRightJam(b.sig << kAddGuardBits, a.exp - b.exp);
  if (a.negative == b.negative) return NormalizeRoundPack(a.negative, a.exp + 1, big + small);
  const std::uint64_t difference = big - small;
  if (difference == 0) return {};
  return NormalizeRoundPack(a.negative, a.exp + 1, difference);
}

[[gnu::always_inline]] constexpr Unpacked Subtract(Unpacked a, Unpacked b) {
  return Add(a, Negate(b));
}

// Products and quotients of two significands.
__extension__ typedef unsigned __int128 Uint128;

// Bits of the 80-bit product below the working word.
inline constexpr int kMulDropBits = 2 * kFracBits + 1 - kWorkTop;

// The product rounded once. A zero factor gives 0.
[[gnu::always_inline]] constexpr Unpacked Multiply(Unpacked a, Unpacked b) {
  if (a.IsZero() || b.IsZero()) return {};
  const Uint128 product = static_cast<Uint128>(a.sig) * b.sig;  // 2^78 <= product < 2^80
  const std::uint64_t low_mask = (std::uint64_t{1} << kMulDropBits) - 1;
  const std::uint64_t sig =
      static_cast<std::uint64_t>(product >> kMulDropBits) |
      static_cast<std::uint64_t>((static_cast<std::uint64_t>(product) & low_mask) != 0);
  return NormalizeRoundPack(a.negative != b.negative, a.exp + b.exp - kExpBias + 1, sig);
}

// The quotient rounded once. The divisor is tested first: 0 stops the run with
// 200, also when the dividend is 0.
[[gnu::always_inline]] constexpr Unpacked Divide(Unpacked a, Unpacked b) {
  if (b.IsZero()) Stop(RunErrorCode::kDivisionByZero);
  if (a.IsZero()) return {};
  const Uint128 dividend = static_cast<Uint128>(a.sig) << kWorkTop;
  std::uint64_t quotient = static_cast<std::uint64_t>(dividend / b.sig);  // 2^61 < q < 2^63
  const bool inexact = dividend != static_cast<Uint128>(quotient) * b.sig;
  quotient |= static_cast<std::uint64_t>(inexact);
  return NormalizeRoundPack(a.negative != b.negative, a.exp - b.exp + kExpBias, quotient);
}

// A double taken apart with its bits below the 40th dropped: exact for every
// double that holds a Real6 value.
inline Unpacked UnpackDouble(double value) {
  constexpr int kDoubleFracBits = 52;
  constexpr int kDroppedBits = kDoubleFracBits - kFracBits;
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const auto exponent = static_cast<int>((bits >> kDoubleFracBits) & 0x7FF);
  if (exponent == 0) return {};
  const std::uint64_t mantissa =
      (bits & ((std::uint64_t{1} << kDoubleFracBits) - 1)) | (std::uint64_t{1} << kDoubleFracBits);
  return {(bits >> 63) != 0, exponent - 1023 + kExpBias, mantissa >> kDroppedBits};
}

}  // namespace platform::real6

namespace platform {

inline Real6 Real6::FromExactDouble(double value) {
  return real6::Pack(real6::UnpackDouble(value));
}

inline Real6 Real6::FromInt(std::int32_t value) {
  if (value == 0) return Real6{};
  const bool negative = value < 0;
  const std::uint64_t magnitude =
      negative ? std::uint64_t{0} - static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
               : static_cast<std::uint64_t>(value);
  const int top = 63 - std::countl_zero(magnitude);
  return real6::Pack({negative, real6::kExpBias + top, magnitude << (real6::kFracBits - top)});
}

[[gnu::always_inline]] inline Real6 operator+(Real6 a, Real6 b) {
  return real6::Pack(real6::Add(real6::Unpack(a), real6::Unpack(b)));
}
[[gnu::always_inline]] inline Real6 operator-(Real6 a, Real6 b) {
  return real6::Pack(real6::Subtract(real6::Unpack(a), real6::Unpack(b)));
}
[[gnu::always_inline]] inline Real6 operator*(Real6 a, Real6 b) {
  return real6::Pack(real6::Multiply(real6::Unpack(a), real6::Unpack(b)));
}
[[gnu::always_inline]] inline Real6 operator/(Real6 a, Real6 b) {
  return real6::Pack(real6::Divide(real6::Unpack(a), real6::Unpack(b)));
}
[[gnu::always_inline]] inline Real6 operator-(Real6 a) {
  return real6::Pack(real6::Negate(real6::Unpack(a)));
}

}  // namespace platform
