// Real6 additions for the wave sum, on doubles. Every Real6 is exactly a
// double, so the sum of two is formed by one double addition, exactly unless
// the operands lie more than 13 binary places apart, and is then rounded to
// 40 bits, to nearest with ties away from zero, on its bit pattern. When the
// double sum is exact that is the Real6 sum, ties included. When it is not,
// the double addition still rounds to nearest and is monotone, so rounding
// its result gives the Real6 sum in every case but one: an inexact result
// that lands exactly halfway between two 40-bit values. That case, and
// results too small for Real6, take the Real6 addition itself. The error of
// the double addition comes from the classic two-sum, exact in doubles.
// The bits are those of the Real6 addition, which the tests check. A sum
// goes back to a Real6 with Real6::FromExactDouble.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>
// glibc's header of the CPU features it found; its inline functions return
// C's _Bool, which clang's C++ does not know (the fuzzers' and the checks'
// compiler): there the compiler's own detection is used.
#if __has_include(<sys/platform/x86.h>) && !defined(__clang__)
#include <sys/platform/x86.h>
#endif
#endif

#include "platform/real6/real6.h"
#include "platform/real6/real6_unpacked.h"

namespace platform::fast_sum {

namespace detail {

inline constexpr int kDroppedBits = 52 - real6::kFracBits;  // 13
inline constexpr std::uint64_t kDroppedMask = (std::uint64_t{1} << kDroppedBits) - 1;
inline constexpr std::uint64_t kHalf = std::uint64_t{1} << (kDroppedBits - 1);
// The double exponent field of 2^-127: results below it go the exact way, as
// the smallest Real6 is 2^-128 and the rounding near it is Real6's own.
inline constexpr std::uint64_t kSmallestPlainExponent = 1023 - 127;

// What the double addition raw = a + b dropped, exactly (two-sum). Templated
// so that it serves single values and lanes alike.
template <typename Value>
inline Value RoundingError(Value a, Value b, Value raw) {
  const Value b_part = raw - a;
  const Value a_part = raw - b_part;
  return (a - a_part) + (b - b_part);
}

inline double ToDouble(const real6::Unpacked& value) {
  return real6::Pack(value).ToDouble();
}

}  // namespace detail

// The Real6 sum of two doubles that hold Real6 values; the sum of a wave
// sum's terms, which cannot overflow.
inline double Add(double sum, double term) {
  const double raw = sum + term;
  const auto bits = std::bit_cast<std::uint64_t>(raw);
  const std::uint64_t exponent = (bits >> 52) & 0x7FF;
  if (((bits & detail::kDroppedMask) == detail::kHalf &&
       detail::RoundingError(sum, term, raw) != 0) ||
      exponent < detail::kSmallestPlainExponent) [[unlikely]] {
    return detail::ToDouble(real6::Add(real6::UnpackDouble(sum), real6::UnpackDouble(term)));
  }
  return std::bit_cast<double>((bits + detail::kHalf) & ~detail::kDroppedMask);
}

// kLanes independent sums side by side, added lane by lane with the
// rounding of Add but without its exact way: a lane whose addition was unsure
// is marked instead, and its sum is done again with Add. Marks are rare (an
// inexact sum exactly halfway, a sum cancelling to almost nothing), so this
// keeps the loop free of branches. Only operations of the baseline vector
// registers: the tests on the bits use 32-bit words.
inline constexpr std::size_t kLanes = 2;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
using LaneBits = std::uint64_t __attribute__((vector_size(kLanes * sizeof(double))));
using LaneWords = std::int32_t __attribute__((vector_size(kLanes * sizeof(double))));

// sum += term in every lane; marks lanes whose sum may be wrong from now on.
// By reference: vectors are not passed by value across the ABI.
inline void AddLanes(Lanes& sum, const Lanes& term, LaneWords& marks) {
  const Lanes raw = sum + term;
  const auto bits = std::bit_cast<LaneBits>(raw);
  // Low word: the 13 dropped bits; high word: the exponent field.
  constexpr std::int32_t kExponentField = 0x7FF00000;
  constexpr auto kLow = static_cast<std::int32_t>(detail::kDroppedMask);
  constexpr auto kHalfLow = static_cast<std::int32_t>(detail::kHalf);
  constexpr auto kSmallHigh = static_cast<std::int32_t>(detail::kSmallestPlainExponent << 20);
  const LaneWords fields =
      std::bit_cast<LaneWords>(bits) & LaneWords{kLow, kExponentField, kLow, kExponentField};
  // A high word never equals -1, a low word is never below 0; an inexact
  // sum has all bits of its lane set in `inexact`.
  const auto inexact = std::bit_cast<LaneWords>(detail::RoundingError(sum, term, raw) != 0);
  marks |= ((fields == LaneWords{kHalfLow, -1, kHalfLow, -1}) & inexact) |
           (fields < LaneWords{0, kSmallHigh, 0, kSmallHigh});
  sum = std::bit_cast<Lanes>((bits + detail::kHalf) & ~detail::kDroppedMask);
}

inline bool Marked(const LaneWords& marks, std::size_t lane) {
  return (marks[2 * lane] | marks[2 * lane + 1]) != 0;
}

#if defined(__x86_64__)
#define PLATFORM_FAST_SUM_WIDE_LANES 1

namespace detail {

// The additions, roundings and marks of AddLanes in the wider registers,
// the tests on 64-bit words. Without a target of their own, so that they
// inline into any code compiled for the registers (gnu::target): code
// compiled for fewer gets the same bits, slowly.
template <typename Values, typename Bits, typename Marks>
[[gnu::always_inline]] inline void AddVectorLanes(Values& sum, const Values& term, Marks& marks) {
  const Values raw = sum + term;
  const auto bits = __builtin_bit_cast(Bits, raw);
  const Values b_part = raw - sum;
  const Values a_part = raw - b_part;
  // The error is 0 or -0 exactly when its bits but the sign are clear: a
  // test on integers, which every width has as a vector instruction.
  const Values error = (sum - a_part) + (term - b_part);
  const Marks inexact = (__builtin_bit_cast(Bits, error) << 1) != 0;
  constexpr std::uint64_t kExponentField = std::uint64_t{0x7FF} << 52;
  constexpr auto kSmall = static_cast<std::int64_t>(kSmallestPlainExponent << 52);
  // The exponent field is below 2^63, so it compares alike as signed.
  const auto exponent = __builtin_bit_cast(Marks, bits & kExponentField);
  marks |= (((bits & kDroppedMask) == kHalf) & inexact) | (exponent < kSmall);
  sum = __builtin_bit_cast(Values, (bits + kHalf) & ~kDroppedMask);
}

}  // namespace detail

// Four sums side by side in the wider registers of AVX2, for code compiled
// for them (gnu::target("avx2")) on a CPU that has them (HasWideLanes).
inline constexpr std::size_t kWideLanes = 4;
using WideLanes = double __attribute__((vector_size(kWideLanes * sizeof(double))));
using WideBits = std::uint64_t __attribute__((vector_size(kWideLanes * sizeof(double))));
using WideMarks = std::int64_t __attribute__((vector_size(kWideLanes * sizeof(double))));

// The C library's answers, found at its start already: the compiler's own
// detection would add a start-up constructor that asks the CPU again, and
// each question costs microseconds under a hypervisor.
#if defined(CPU_FEATURE_ACTIVE)
inline bool HasWideLanes() {
  return CPU_FEATURE_ACTIVE(AVX2);
}
#else
inline bool HasWideLanes() {
  return __builtin_cpu_supports("avx2");
}
#endif

[[gnu::always_inline]] inline void AddWideLanes(WideLanes& sum, const WideLanes& term,
                                                WideMarks& marks) {
  detail::AddVectorLanes<WideLanes, WideBits, WideMarks>(sum, term, marks);
}

// Eight sums side by side in the registers of AVX-512 (HasWidestLanes), the
// marks one bit per lane: the same additions, roundings and marks. Its tests
// give masks, which the vector extensions cannot hold, hence the
// intrinsics; not forced inline, so that code of any target can name it,
// and inlined where the caller is compiled for AVX-512 (gnu::flatten there).
inline constexpr std::size_t kWidestLanes = 8;
using WidestLanes = double __attribute__((vector_size(kWidestLanes * sizeof(double))));
using WidestMarks = __mmask8;

#if defined(CPU_FEATURE_ACTIVE)
inline bool HasWidestLanes() {
  return CPU_FEATURE_ACTIVE(AVX512F);
}
#else
inline bool HasWidestLanes() {
  return __builtin_cpu_supports("avx512f");
}
#endif

[[gnu::target("avx512f")]] inline void AddWidestLanes(WidestLanes& sum, const WidestLanes& term,
                                                      WidestMarks& marks) {
  using Bits = std::uint64_t __attribute__((vector_size(kWidestLanes * sizeof(double))));
  const WidestLanes raw = sum + term;
  const auto bits = __builtin_bit_cast(Bits, raw);
  const WidestLanes b_part = raw - sum;
  const WidestLanes a_part = raw - b_part;
  const WidestLanes error = (sum - a_part) + (term - b_part);
  // Inexact: a bit of the error set but the sign.
  const auto error_bits = __builtin_bit_cast(__m512i, __builtin_bit_cast(Bits, error) << 1);
  const __mmask8 inexact = _mm512_test_epi64_mask(error_bits, error_bits);
  const __mmask8 halfway =
      _mm512_cmpeq_epi64_mask(__builtin_bit_cast(__m512i, bits & detail::kDroppedMask),
                              _mm512_set1_epi64(static_cast<long long>(detail::kHalf)));
  // The exponent field is below 2^63, so it compares alike as signed.
  constexpr std::uint64_t kExponentField = std::uint64_t{0x7FF} << 52;
  const __mmask8 small = _mm512_cmplt_epi64_mask(
      __builtin_bit_cast(__m512i, bits & kExponentField),
      _mm512_set1_epi64(static_cast<long long>(detail::kSmallestPlainExponent << 52)));
  marks = static_cast<WidestMarks>(marks | (halfway & inexact) | small);
  sum = __builtin_bit_cast(WidestLanes, (bits + detail::kHalf) & ~detail::kDroppedMask);
}

inline bool Marked(WidestMarks marks, std::size_t lane) {
  return ((static_cast<unsigned>(marks) >> lane) & 1U) != 0;
}
#endif

}  // namespace platform::fast_sum
