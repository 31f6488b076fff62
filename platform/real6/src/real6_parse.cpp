// Reading a Real6 from a number token: the syntax check, then a correctly
// rounded conversion of digits * 10^scale with exact integer arithmetic.
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/real6/real6.h"
#include "platform/real6/real6_unpacked.h"

namespace platform {
namespace {

// The console never hands over more than this many characters.
constexpr std::size_t kMaxTokenLength = 64;
constexpr int kMaxExponent = 63;
constexpr int kMaxScale = 38;
constexpr int kMinScale = -74;

// A natural number of up to 512 bits: enough for 64 digits times 10^38, and
// for the shifted operands of the division below.
class Natural {
 public:
  static constexpr std::size_t kLimbs = 8;

  Natural() = default;
  explicit Natural(std::uint64_t value) { limbs_[0] = value; }

  bool IsZero() const {
    for (std::uint64_t limb : limbs_) {
      if (limb != 0) return false;
    }
    return true;
  }

  // *this = *this * factor + addend.
  void MultiplyAdd(std::uint64_t factor, std::uint64_t addend) {
    std::uint64_t carry = addend;
    for (std::uint64_t& limb : limbs_) {
      const real6::Uint128 product = static_cast<real6::Uint128>(limb) * factor + carry;
      limb = static_cast<std::uint64_t>(product);
      carry = static_cast<std::uint64_t>(product >> 64);
    }
  }

  int BitLength() const {
    for (std::size_t i = kLimbs; i-- > 0;) {
      if (limbs_[i] != 0) {
        return static_cast<int>(i * 64) + 64 - std::countl_zero(limbs_[i]);
      }
    }
    return 0;
  }

  void ShiftLeft(int bits) {
    const auto limb_shift = static_cast<std::size_t>(bits / 64);
    const int bit_shift = bits % 64;
    for (std::size_t i = kLimbs; i-- > 0;) {
      std::uint64_t value = 0;
      if (i >= limb_shift) {
        value = limbs_[i - limb_shift] << bit_shift;
        if (bit_shift != 0 && i > limb_shift) {
          value |= limbs_[i - limb_shift - 1] >> (64 - bit_shift);
        }
      }
      limbs_[i] = value;
    }
  }

  void ShiftRightOne() {
    for (std::size_t i = 0; i < kLimbs; ++i) {
      limbs_[i] >>= 1;
      if (i + 1 < kLimbs) limbs_[i] |= limbs_[i + 1] << 63;
    }
  }

  friend bool operator>=(const Natural& a, const Natural& b) {
    for (std::size_t i = kLimbs; i-- > 0;) {
      if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] > b.limbs_[i];
    }
    return true;
  }

  // Requires *this >= other.
  void Subtract(const Natural& other) {
    std::uint64_t borrow = 0;
    for (std::size_t i = 0; i < kLimbs; ++i) {
      const std::uint64_t subtrahend = other.limbs_[i] + borrow;
      const bool wrapped = subtrahend < borrow;
      borrow = (wrapped || limbs_[i] < subtrahend) ? 1 : 0;
      limbs_[i] -= subtrahend;
    }
  }

 private:
  std::array<std::uint64_t, kLimbs> limbs_{};
};

// The value of c as a digit in the base (10 or 16), if it is one.
std::optional<int> Digit(char c, int base) {
  if (c >= '0' && c <= '9') return c - '0';
  if (base == 16 && c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (base == 16 && c >= 'A' && c <= 'F') return c - 'A' + 10;
  return std::nullopt;
}

// The parts of a well-formed token.
struct NumberText {
  bool negative = false;
  Natural digits;  // every digit of the mantissa, the point left out
  int scale = 0;   // the exponent minus the digits after the point
};

std::optional<NumberText> Scan(std::string_view token) {
  NumberText number;
  std::size_t pos = 0;
  const auto at = [&](std::size_t i) { return i < token.size() ? token[i] : '\0'; };
  if (at(pos) == '+' || at(pos) == '-') number.negative = token[pos++] == '-';
  bool has_digits = false;
  for (auto d = Digit(at(pos), 10); d; d = Digit(at(++pos), 10)) {
    number.digits.MultiplyAdd(10, static_cast<std::uint64_t>(*d));
    has_digits = true;
  }
  bool has_point = false;
  int fraction_digits = 0;
  if (at(pos) == '.') {
    has_point = true;
    for (auto d = Digit(at(++pos), 10); d; d = Digit(at(++pos), 10)) {
      number.digits.MultiplyAdd(10, static_cast<std::uint64_t>(*d));
      ++fraction_digits;
    }
  }
  if (!has_digits && !has_point) return std::nullopt;
  int exponent = 0;
  if (at(pos) == 'E' || at(pos) == 'e') {
    ++pos;
    bool exponent_negative = false;
    if (at(pos) == '+' || at(pos) == '-') exponent_negative = token[pos++] == '-';
    int base = 10;
    if (at(pos) == '$') {
      base = 16;
      ++pos;
    }
    bool has_exponent_digits = false;
    for (auto d = Digit(at(pos), base); d; d = Digit(at(++pos), base)) {
      exponent = exponent * base + *d;
      if (exponent > kMaxExponent) return std::nullopt;
      has_exponent_digits = true;
    }
    if (!has_exponent_digits) return std::nullopt;
    if (exponent_negative) exponent = -exponent;
  }
  if (pos != token.size()) return std::nullopt;
  number.scale = exponent - fraction_digits;
  if (number.scale > kMaxScale || number.scale < kMinScale) return std::nullopt;
  return number;
}

}  // namespace

std::optional<Real6> ParseReal(std::string_view token) {
  if (token.size() > kMaxTokenLength) return std::nullopt;
  const std::optional<NumberText> number = Scan(token);
  if (!number) return std::nullopt;
  if (number->digits.IsZero()) return Real6{};

  // value = numerator / denominator; a quotient of 62 to 63 bits after scaling
  // by 2^shift, with a sticky bit for the remainder, rounds like any result.
  Natural numerator = number->digits;
  Natural denominator(1);
  for (int i = 0; i < number->scale; ++i) numerator.MultiplyAdd(10, 0);
  for (int i = 0; i > number->scale; --i) denominator.MultiplyAdd(10, 0);
  const int shift = real6::kWorkTop - (numerator.BitLength() - denominator.BitLength());
  if (shift > 0) numerator.ShiftLeft(shift);
  if (shift < 0) denominator.ShiftLeft(-shift);

  std::uint64_t quotient = 0;
  denominator.ShiftLeft(real6::kWorkTop);
  for (int bit = real6::kWorkTop; bit >= 0; --bit) {
    if (numerator >= denominator) {
      numerator.Subtract(denominator);
      quotient |= std::uint64_t{1} << bit;
    }
    denominator.ShiftRightOne();
  }
  quotient |= static_cast<std::uint64_t>(!numerator.IsZero());

  int exp = real6::kExpBias + real6::kWorkTop - shift;
  real6::Normalize(exp, quotient);
  const std::optional<real6::Unpacked> rounded =
      real6::TryRoundPack(number->negative, exp, quotient);
  if (!rounded) return std::nullopt;  // beyond the range
  return real6::Pack(*rounded);
}

std::optional<Real6> ParseTypedReal(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return ParseReal(text);
}

}  // namespace platform
