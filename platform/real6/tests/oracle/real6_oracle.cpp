/*
 * Computes reference results for Real6 operations with MPFR and packs them back into six bytes.
 * ToMpfr unpacks the operands exactly, an operation rounds into a 40-bit Mp through
 * RoundNearestAway, and FromRounded turns that number into an Outcome, applying the range limits
 * last. A zero divisor or the root of a negative number is answered before MPFR is asked, since
 * neither has a finite result to pack. Capture puts the code under test into the same Outcome
 * form, so the two sides compare with ==.
 */
#include "real6_oracle.h"

#include <gmp.h>

#include <cstdio>
#include <cstdlib>

namespace real6_oracle {
namespace {

constexpr std::uint64_t kLeadingOne = std::uint64_t{1} << 39;

// The value is always zero, so two Outcomes with the same code compare equal.
Outcome Error(RunErrorCode code) {
  return {code, Real6{}};
}

Outcome RoundedOnce(int (*operation)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t), Real6 a,
                    Real6 b) {
  Mp x, y, result;
  ToMpfr(x.get(), a);
  ToMpfr(y.get(), b);
  RoundNearestAway(operation, result.get(), x.get(), y.get());
  return FromRounded(result.get());
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const Outcome& outcome) {
  if (outcome.error) return out << "run-time error " << static_cast<int>(*outcome.error);
  return out << platform::HexBytes(outcome.value) << " (" << outcome.value.ToDouble() << ")";
}

Real6 Make(bool negative, int exponent, std::uint64_t fraction) {
  if (exponent == 0) return Real6{};
  Real6::Bytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(exponent);
  // A fraction below 2^39 leaves bit 7 of byte 5 clear, and that bit then takes the sign.
  for (unsigned i = 0; i < 5; ++i) bytes[1 + i] = static_cast<std::uint8_t>(fraction >> (8 * i));
  if (negative) bytes[5] = static_cast<std::uint8_t>(bytes[5] | 0x80);
  return Real6::FromBytes(bytes);
}

void ToMpfr(mpfr_ptr out, Real6 x) {
  const Real6::Bytes& bytes = x.ToBytes();
  if (bytes[0] == 0) {
    mpfr_set_zero(out, 1);
    return;
  }
  std::uint64_t fraction = bytes[5] & 0x7Fu;
  for (int i = 4; i >= 1; --i) fraction = fraction << 8 | bytes[static_cast<unsigned>(i)];
  // Byte 129 with fraction 0 gives 2^39 * 2^-39 = 1.
  mpfr_set_ui_2exp(out, kLeadingOne | fraction, bytes[0] - 168, MPFR_RNDN);  // exact
  if ((bytes[5] & 0x80) != 0) mpfr_neg(out, out, MPFR_RNDN);
}

Outcome FromRounded(mpfr_srcptr rounded) {
  if (mpfr_zero_p(rounded)) return {};
  // rounded = significand * 2^exponent with a 40-bit significand.
  mpz_t significand;
  mpz_init(significand);
  const mpfr_exp_t exponent = mpfr_get_z_2exp(significand, rounded);
  const bool negative = mpz_sgn(significand) < 0;
  mpz_abs(significand, significand);
  std::int64_t scale = exponent;
  // Each doubling is paired with a step of scale, so the value does not change. A zero significand
  // would never reach 40 bits, which is why zero returns first.
  while (mpz_sizeinbase(significand, 2) < 40) {
    mpz_mul_2exp(significand, significand, 1);
    --scale;
  }
  while (mpz_sizeinbase(significand, 2) > 40) {  // only trailing zeros beyond 40 bits
    mpz_fdiv_q_2exp(significand, significand, 1);
    ++scale;
  }
  const std::uint64_t m = mpz_get_ui(significand);
  mpz_clear(significand);
  const std::int64_t biased = scale + 168;
  if (biased > 255) return Error(RunErrorCode::kOverflow);
  // A result too small for the format is zero and not an error.
  if (biased < 1) return {};
  return {std::nullopt, Make(negative, static_cast<int>(biased), m - kLeadingOne)};
}

Outcome Add(Real6 a, Real6 b) {
  return RoundedOnce(mpfr_add, a, b);
}
Outcome Subtract(Real6 a, Real6 b) {
  return RoundedOnce(mpfr_sub, a, b);
}
Outcome Multiply(Real6 a, Real6 b) {
  return RoundedOnce(mpfr_mul, a, b);
}

Outcome Divide(Real6 a, Real6 b) {
  if (b.ToBytes()[0] == 0) return Error(RunErrorCode::kDivisionByZero);
  return RoundedOnce(mpfr_div, a, b);
}

Outcome Sqrt(Real6 x) {
  Mp value, result;
  ToMpfr(value.get(), x);
  if (mpfr_sgn(value.get()) < 0) return Error(RunErrorCode::kInvalidOperation);
  RoundNearestAway(mpfr_sqrt, result.get(), value.get());
  return FromRounded(result.get());
}

Outcome Sin(Real6 x) {
  // Below 2^-21 the sine differs from x by about x^3/6, less than 2^-44 of x and so under half a
  // last place: x is already the rounded sine.
  if (x.ToBytes()[0] < 129 - 21) return {std::nullopt, x};
  const Real6 stored_two_pi = Real6::FromBytes({0x83, 0x21, 0xA2, 0xDA, 0x0F, 0x49});
  Mp t, two_pi, turns, fraction, result;
  ToMpfr(t.get(), x);
  ToMpfr(two_pi.get(), stored_two_pi);
  if (mpfr_cmpabs(t.get(), two_pi.get()) >= 0) {
    // Every intermediate stays well inside the range, so rounding is all that
    // the 40-bit steps add; the fraction of a 40-bit number is exact.
    RoundNearestAway(mpfr_div, turns.get(), t.get(), two_pi.get());
    // The fraction keeps the sign of the turns: -2.25 turns leave -0.25.
    mpfr_frac(fraction.get(), turns.get(), MPFR_RNDN);
    RoundNearestAway(mpfr_mul, t.get(), two_pi.get(), fraction.get());
    if (mpfr_zero_p(t.get())) return {};
  }
  RoundNearestAway(mpfr_sin, result.get(), t.get());
  return FromRounded(result.get());
}

bool LongLevel() {
  const char* level = std::getenv("REAL6_ORACLE_LEVEL");
  return level != nullptr && std::string(level) == "long";
}

int Cases(int count) {
  return LongLevel() ? 50 * count : count;
}

Outcome Capture(const std::function<Real6()>& operation) {
  // Only a RunError becomes an Outcome; any other exception passes on to the caller.
  try {
    return {std::nullopt, operation()};
  } catch (const platform::RunError& error) {
    return Error(error.code());
  }
}

}  // namespace real6_oracle
