// The number reader against a model of its own: a regular expression for the
// syntax and GMP's exact rationals, rounded by MPFR, for the value.
#include <gmp.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "platform/real6/real6.h"
#include "real6_oracle.h"

namespace {

using platform::HexBytes;
using platform::Real6;

// nullopt for a token the reader must reject.
std::optional<Real6> Expected(const std::string& token) {
  // Group 2 holds the whole digits, 3 the point with its fraction, 4 the fraction digits alone, 5
  // the exponent part, 6 its sign and 7 its digits. Both digit runs may be empty, so the next
  // check must tell "." from "+".
  static const std::regex kSyntax(
      R"(([+-]?)([0-9]*)(\.([0-9]*))?([Ee]([+-]?)([0-9]+|\$[0-9A-Fa-f]+))?)");
  std::smatch match;
  if (token.size() > 64 || !std::regex_match(token, match, kSyntax)) return std::nullopt;
  if (match[2].length() == 0 && !match[3].matched) return std::nullopt;  // no mantissa
  long exponent = 0;
  if (match[5].matched) {
    std::string digits = match[7].str();
    int base = 10;
    if (digits[0] == '$') {
      base = 16;
      digits.erase(0, 1);
    }
    // Base 16 converts a single decimal digit just as well, and the syntax has already kept
    // letters out of decimal exponents. Testing inside the loop keeps a long digit string from
    // overflowing; coming before the sign, it turns away 1e-64 as well as 1e64.
    for (char c : digits) {
      exponent = exponent * base + std::stol(std::string(1, c), nullptr, 16);
      if (exponent > 63) return std::nullopt;
    }
    if (match[6].str() == "-") exponent = -exponent;
  }
  // The value is the mantissa digits as one integer times 10^scale: 1.25e3 is 125 * 10^1. The
  // limits look at the scale alone, so even a zero mantissa is rejected outside them.
  const long scale = exponent - static_cast<long>(match[4].length());
  if (scale > 38 || scale < -74) return std::nullopt;

  mpz_t digits, power;
  mpq_t value;
  mpz_inits(digits, power, nullptr);
  mpq_init(value);
  // The leading 0 gives GMP a digit to read when the mantissa is a point alone.
  mpz_set_str(digits, ("0" + match[2].str() + match[4].str()).c_str(), 10);
  mpz_ui_pow_ui(power, 10, static_cast<unsigned long>(scale < 0 ? -scale : scale));
  mpq_set_z(value, digits);
  if (scale >= 0) {
    mpz_mul(mpq_numref(value), mpq_numref(value), power);
  } else {
    // GMP's rational functions expect lowest terms, which this branch can break: 2.5 arrives as
    // 25/10 and becomes 5/2.
    mpz_set(mpq_denref(value), power);
    mpq_canonicalize(value);
  }
  if (match[1].str() == "-") mpq_neg(value, value);
  real6_oracle::Mp rounded;
  // The rational is exact up to here, so no earlier rounding can disturb a tie.
  real6_oracle::RoundNearestAway(mpfr_set_q, rounded.get(), value);
  mpz_clears(digits, power, nullptr);
  mpq_clear(value);
  const real6_oracle::Outcome outcome = real6_oracle::FromRounded(rounded.get());
  if (outcome.error) return std::nullopt;
  return outcome.value;
}

std::string Describe(const std::optional<Real6>& result) {
  return result ? HexBytes(*result) : std::string("invalid");
}

void ExpectReads(int count, const std::function<std::string()>& next_token) {
  int failures = 0;
  for (int i = 0; i < count; ++i) {
    const std::string token = next_token();
    const std::optional<Real6> expected = Expected(token);
    const std::optional<Real6> actual = platform::ParseReal(token);
    // The count rises only on a mismatch, and the first ten are reported; one report is enough to
    // fail the test.
    if (actual != expected && ++failures <= 10) {
      ADD_FAILURE() << '"' << token << "\": got " << Describe(actual) << ", expected "
                    << Describe(expected);
    }
  }
}

// Tokens built from the pieces of the syntax, now and then with a stray
// character, so that valid and invalid ones both come often.
class TokenSource {
 public:
  explicit TokenSource(std::uint64_t seed) : random_(seed) {}

  std::string Next() {
    std::string token;
    if (Chance(3)) token += Chance(2) ? '+' : '-';
    token += Digits(Below(3) == 0 ? 0 : Below(26));
    if (Chance(2)) token += '.' + Digits(Below(30));
    if (Chance(2)) {
      token += Chance(2) ? 'e' : 'E';
      if (Chance(2)) token += Chance(2) ? '+' : '-';
      // A $ followed by no digit is invalid, and two hex digits reach 255, well past the limit of
      // 63.
      if (Chance(4)) {
        token += '$';
        for (auto n = Below(3); n-- > 0;) token += "0123456789abcdefABCDEF"[Below(22)];
      } else {
        token += Digits(Below(4));
      }
    }
    if (Chance(20)) token.insert(Below(token.size() + 1), 1, "+-.eE$,a 0"[Below(10)]);
    return token.substr(0, 64);
  }

  // A decimal token for the exact midpoint between two neighbouring Real6
  // values, or a hair above or below it.
  std::string NearMidpoint() {
    // Bit 39 is set, so m is a full 40-bit significand and 2m + 1, one bit longer, lies halfway
    // between m and m + 1.
    const std::uint64_t m = (std::uint64_t{1} << 39) | (random_() & ((std::uint64_t{1} << 39) - 1));
    const auto power = static_cast<long>(Below(130)) - 70;  // midpoint = (2m + 1) * 2^power
    mpz_t n;
    mpz_init_set_ui(n, 2 * m + 1);
    long point = 0;  // digits after the point
    if (power >= 0) {
      mpz_mul_2exp(n, n, static_cast<mp_bitcnt_t>(power));
    } else {
      mpz_t five;
      mpz_init(five);
      // Since 2^-k = 5^k / 10^k, multiplying by 5^k and placing the point k digits from the end is
      // exact: 3 * 2^-2 becomes 75, then 0.75.
      mpz_ui_pow_ui(five, 5, static_cast<unsigned long>(-power));
      mpz_mul(n, n, five);
      mpz_clear(five);
      point = -power;
    }
    // One unit of the last digit written, down or up; the default keeps the exact tie.
    switch (Below(3)) {
      case 0:
        mpz_sub_ui(n, n, 1);
        break;
      case 1:
        mpz_add_ui(n, n, 1);
        break;
      default:
        break;
    }
    // The two extra characters are room for a sign and the terminating NUL; the size itself may be
    // one too high, hence the cut afterwards.
    std::string digits(mpz_sizeinbase(n, 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, n);
    digits.resize(std::char_traits<char>::length(digits.c_str()));
    mpz_clear(n);
    while (static_cast<long>(digits.size()) <= point) digits.insert(0, 1, '0');
    // The zeros put in front guarantee a digit before the point. With point 0 it lands at the end,
    // as in "123.", which the syntax takes. Powers from -63 down give more than 64 characters, so
    // those tokens must be rejected.
    digits.insert(digits.size() - static_cast<std::size_t>(point), 1, '.');
    return digits;
  }

 private:
  bool Chance(std::uint64_t one_in) { return Below(one_in) == 0; }
  // The bound must not be 0. Every choice draws from the one engine, so adding or moving a draw
  // changes all later tokens of a seed.
  std::uint64_t Below(std::uint64_t bound) { return random_() % bound; }
  std::string Digits(std::uint64_t count) {
    std::string digits;
    for (std::uint64_t i = 0; i < count; ++i) digits += static_cast<char>('0' + Below(10));
    return digits;
  }
  std::mt19937_64 random_;
};

TEST(Real6ParseOracle, RandomTokens) {
  TokenSource source(11);
  ExpectReads(real6_oracle::Cases(40'000), [&] { return source.Next(); });
}

TEST(Real6ParseOracle, TokensAtRoundingMidpoints) {
  TokenSource source(12);
  ExpectReads(real6_oracle::Cases(20'000), [&] { return source.NearMidpoint(); });
}

TEST(Real6ParseOracle, FormattedValuesReadBackClose) {
  // What FormatReal writes is a valid token within 12 digits of the value.
  std::mt19937_64 random(13);
  for (int i = 0; i < 20'000; ++i) {
    const Real6 x = real6_oracle::Make(random() & 1, 1 + static_cast<int>(random() % 255),
                                       random() & ((std::uint64_t{1} << 39) - 1));
    const std::string text = platform::FormatReal(x);
    const std::optional<Real6> back = platform::ParseReal(text);
    ASSERT_TRUE(back.has_value()) << text;
    // Twelve digits are off by at most 5e-12 of the value and reading back by at most 2^-40, about
    // 0.91e-12; together that stays just under 6e-12.
    EXPECT_NEAR(back->ToDouble(), x.ToDouble(), std::abs(x.ToDouble()) * 6e-12) << text;
  }
}

}  // namespace
