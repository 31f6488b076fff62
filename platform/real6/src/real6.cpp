// The out-of-line part of the Real6 arithmetic: conversions, the square root and
// rounding to a whole number, each between Unpack and Pack.
#include "platform/real6/real6.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/real6/real6_unpacked.h"
#include "platform/stop/stop.h"

namespace platform {
namespace real6 {

void Stop(RunErrorCode code) {
  throw RunError(code);
}

}  // namespace real6

using real6::Uint128;
using real6::Unpack;
using real6::Unpacked;

double Real6::ToDouble() const {
  const Unpacked u = Unpack(*this);
  if (u.IsZero()) return 0.0;
  constexpr int kDoubleFracBits = 52;
  constexpr int kDoubleBias = 1023;
  const std::uint64_t bits = static_cast<std::uint64_t>(u.negative) << 63 |
                             static_cast<std::uint64_t>(u.exp - real6::kExpBias + kDoubleBias)
                                 << kDoubleFracBits |
                             (u.sig & real6::kFracMask) << (kDoubleFracBits - real6::kFracBits);
  return std::bit_cast<double>(bits);
}

Real6 Sqrt(Real6 x) {
  const Unpacked u = Unpack(x);
  if (u.IsZero()) return Real6{};
  if (u.negative) real6::Stop(RunErrorCode::kInvalidOperation);
  // x = m * 2^(2h) with m the significand, doubled when the exponent is odd, so
  // the root is sqrt(m * 2^44) * 2^(h - 22): an integer root of 42 to 43 bits.
  constexpr int kExtraBits = 44;
  const int unit_exp = u.exp - real6::kExpBias - real6::kFracBits;
  const bool odd = (unit_exp & 1) != 0;
  const std::uint64_t m = u.sig << (odd ? 1 : 0);
  const int half_exp = (unit_exp - (odd ? 1 : 0) - kExtraBits) / 2;
  const Uint128 radicand = static_cast<Uint128>(m) << kExtraBits;
  // The hardware root of the exact double m is correctly rounded, so scaled
  // by 2^22 it is within one unit of the integer root; the loops make it exact.
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(m)) * 0x1p22);
  while (static_cast<Uint128>(root) * root > radicand) --root;
  while (static_cast<Uint128>(root + 1) * (root + 1) <= radicand) ++root;
  const bool inexact = static_cast<Uint128>(root) * root != radicand;
  return real6::Pack(real6::NormalizeRoundPack(false, half_exp + real6::kExpBias + real6::kWorkTop,
                                               root | static_cast<std::uint64_t>(inexact)));
}

std::int32_t Round(Real6 x) {
  const Unpacked u = Unpack(x);
  if (u.IsZero()) return 0;
  // |x| = sig / 2^shift.
  const int shift = real6::kExpBias + real6::kFracBits - u.exp;
  if (shift <= 0) real6::Stop(RunErrorCode::kInvalidOperation);  // |x| >= 2^39
  if (shift > real6::kSigBits) return 0;                         // |x| < 1/2
  const std::uint64_t magnitude = (u.sig + (std::uint64_t{1} << (shift - 1))) >> shift;
  const std::uint64_t limit = u.negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  if (magnitude > limit) real6::Stop(RunErrorCode::kInvalidOperation);
  return u.negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::string FormatReal(Real6 x) {
  // The shortest of fixed and scientific notation, as C's "%.12g" writes it,
  // from the exact double, independent of the locale.
  char text[32];
  const auto result =
      std::to_chars(text, text + sizeof text, x.ToDouble(), std::chars_format::general, 12);
  return std::string(text, result.ptr);
}

std::string HexBytes(Real6 x) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const std::uint8_t byte : x.ToBytes()) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
  }
  return text;
}

}  // namespace platform
