// Real6: the six-byte real of the run-time, the type of every non-integer value.
//
// Storage order: byte 0 is the exponent e (bias 129, 0 means the value 0);
// bytes 1..5 hold the 39 stored significand bits from the least significant
// byte up, the sign in the top bit of byte 5. Value: +-1.f * 2^(e-129).
// 40 significant bits; largest magnitude just below 2^127, smallest 2^-128.
//
// Every operation rounds the exact result to 40 bits, to nearest, ties away
// from zero. A result of 2^127 or more stops the run (RunError 205); one below
// 2^-128 becomes 0 silently. Division by 0 stops with 200 (tested first).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Real6 {
 public:
  using Bytes = std::array<std::uint8_t, 6>;

  // All six bytes zero: the value 0.
  constexpr Real6() = default;

  static constexpr Real6 FromBytes(const Bytes& bytes) {
    Real6 r;
    r.storage_ = std::bit_cast<Storage>(bytes);
    return r;
  }
  constexpr Bytes ToBytes() const { return std::bit_cast<Bytes>(storage_); }

  // The six bytes as one integer, byte 0 in the lowest bits and the top 16
  // bits 0; FromWord ignores those top bits.
  constexpr std::uint64_t ToWord() const {
    return storage_[0] | std::uint64_t{storage_[1]} << 16 | std::uint64_t{storage_[2]} << 32;
  }
  static constexpr Real6 FromWord(std::uint64_t word) {
    Real6 r;
    r.storage_ = {static_cast<std::uint16_t>(word), static_cast<std::uint16_t>(word >> 16),
                  static_cast<std::uint16_t>(word >> 32)};
    return r;
  }

  // Exact for every signed 32-bit integer (inline, in real6_unpacked.h).
  static Real6 FromInt(std::int32_t value);
  // Exact: every Real6 is a double.
  double ToDouble() const;
  // The inverse of ToDouble: a double that holds a Real6 value (as ToDouble
  // and the fast sum of platform/real6/fast_sum.h give) back as that Real6. For
  // other doubles the bits below the 40th are dropped; 0 and values whose
  // exponent byte would be 0 give 0. Inline, in real6_unpacked.h.
  static Real6 FromExactDouble(double value);

  constexpr bool IsZero() const { return (storage_[0] & 0xFF) == 0; }
  constexpr bool IsNegative() const { return !IsZero() && (storage_[2] & 0x8000) != 0; }

  // Bitwise identity of the six bytes.
  friend constexpr bool operator==(const Real6&, const Real6&) = default;

 private:
  // The bytes held as three little-endian 16-bit words: the compiler then
  // moves a Real6 in whole registers, where it takes a byte array through
  // memory a byte at a time.
  using Storage = std::array<std::uint16_t, 3>;
  static_assert(std::endian::native == std::endian::little);
  Storage storage_{};
};

// The stored 2*pi, bytes 83 21 A2 DA 0F 49.
inline constexpr Real6 kTwoPi = Real6::FromBytes({0x83, 0x21, 0xA2, 0xDA, 0x0F, 0x49});

// The arithmetic is inline (its bodies are in real6_unpacked.h, included at the
// end): the field sum runs millions of them.
inline Real6 operator+(Real6 a, Real6 b);
inline Real6 operator-(Real6 a, Real6 b);
inline Real6 operator*(Real6 a, Real6 b);
// Divisor 0 stops with 200, also for 0/0.
inline Real6 operator/(Real6 a, Real6 b);
inline Real6 operator-(Real6 a);

// The root rounded to nearest; 0 gives 0; a negative argument stops with 207.
Real6 Sqrt(Real6 x);
// |x| < 2^-21 is returned unchanged; |x| >= kTwoPi is first reduced to
// kTwoPi * Frac(x / kTwoPi), Frac truncating toward zero, each step a rounded
// Real6 operation (so from kTwoPi * 2^39 on the result is 0). The sine of
// what remains is rounded to nearest, computed with integers only, so every
// machine gives the same bits.
Real6 Sin(Real6 x);
// Nearest whole number, halves away from zero; stops with 207 when the
// result does not fit in 32 bits.
std::int32_t Round(Real6 x);

// Reads a number token of the console's syntax: [+-] digits [. digits]
// [(E|e) [+-] (digits | $hexdigits)]. Returns nothing for an invalid token
// (the caller reports 106); a value below the range reads as 0.
std::optional<Real6> ParseReal(std::string_view token);

// A number typed alone, as a prompt's reader takes it: the blanks (every byte
// up to 32) around it skipped, the rest one token for ParseReal. Returns
// nothing for a text of blanks alone or an invalid token.
std::optional<Real6> ParseTypedReal(std::string_view text);

// Decimal text with 12 significant digits, for messages and data export: the
// exact value rounded as C's "%.12g" writes it ("100", "0.5", "1e+12",
// "-2.5e-05"), in any locale. Every such text reads back with ParseReal.
std::string FormatReal(Real6 x);

// The six bytes in storage order as lower-case hex digits, "8321a2da0f49"
// for 2*pi: the exact value, for data export and for messages that must let
// a value be replayed.
std::string HexBytes(Real6 x);

}  // namespace platform

#include "platform/real6/real6_unpacked.h"  // IWYU pragma: export
