// An independent model of the Real6 arithmetic for the tests: it reads and
// writes the six bytes itself and computes every result with MPFR, rounded to
// 40 bits to nearest with ties away from zero, then applies the range rules.
#pragma once

#include <mpfr.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "platform/real6/real6.h"
#include "platform/stop/stop.h"

namespace real6_oracle {

using platform::Real6;
using platform::RunErrorCode;

// What an operation gives: a value, or the run-time error it stops with.
struct Outcome {
  std::optional<RunErrorCode> error;
  Real6 value;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};
std::ostream& operator<<(std::ostream& out, const Outcome& outcome);

// The bytes of +-(2^39 + fraction) * 2^(exponent - 168); exponent 1..255,
// fraction below 2^39. Exponent 0 gives the zero bytes.
Real6 Make(bool negative, int exponent, std::uint64_t fraction);

// An MPFR number that frees itself.
class Mp {
 public:
  explicit Mp(mpfr_prec_t precision = 40) { mpfr_init2(value_, precision); }
  ~Mp() { mpfr_clear(value_); }
  Mp(const Mp&) = delete;
  Mp& operator=(const Mp&) = delete;
  mpfr_ptr get() { return value_; }

 private:
  mpfr_t value_;
};

// rop = operation(args...) rounded to rop's precision, to nearest with ties
// away from zero.
template <typename Operation, typename... Args>
void RoundNearestAway(Operation operation, mpfr_ptr rop, Args... args) {
  mpfr_round_nearest_away_begin(rop);
  mpfr_round_nearest_away_end(rop, operation(rop, args..., MPFR_RNDN));
}

// The exact value of x; out needs at least 40 bits of precision.
void ToMpfr(mpfr_ptr out, Real6 x);
// A value already rounded to 40 bits, put into range: 205 from 2^127 on, 0
// below 2^-128.
Outcome FromRounded(mpfr_srcptr rounded);

Outcome Add(Real6 a, Real6 b);
Outcome Subtract(Real6 a, Real6 b);
Outcome Multiply(Real6 a, Real6 b);
Outcome Divide(Real6 a, Real6 b);
Outcome Sqrt(Real6 x);
// Tiny arguments unchanged, large ones reduced with the stored 2*pi in 40-bit
// steps, then the sine rounded once.
Outcome Sin(Real6 x);

// REAL6_ORACLE_LEVEL=long asks for the longer runs.
bool LongLevel();
// How many random cases to draw: the given count, or fifty times it at the
// long level.
int Cases(int count);

// Runs an operation of the type under test, catching its run-time error.
Outcome Capture(const std::function<Real6()>& operation);

}  // namespace real6_oracle
