// The wave sum's additions on doubles against the Real6 addition itself.
#include "platform/real6/fast_sum.h"

#include <gtest/gtest.h>

#if defined(__x86_64__)
#include <cpuid.h>
#endif

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace platform {
namespace {

// A Real6 of the given exponent byte with random significand and sign.
Real6 RandomReal(std::mt19937_64& random, int exponent_byte) {
  // A zero exponent byte stands for zero whatever the other bytes hold, and RandomOperands can ask
  // for bytes below zero, so both cases end as the one zero value. The return comes before the
  // draw, so a zero takes nothing from the generator.
  if (exponent_byte <= 0) return Real6();
  Real6::Bytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(exponent_byte);
  const std::uint64_t bits = random();
  // Bytes 1 to 5 take bits 8 to 47 of the draw, lowest byte first, and the sign lands in the top
  // bit of byte 5. Bits 0 to 7 stay out of the significand, so testing the low bits below does not
  // skew it.
  for (std::size_t k = 1; k < 6; ++k) bytes[k] = static_cast<std::uint8_t>(bits >> (8 * k));
  // Few significant bits now and then, so exact ties and cancellations occur.
  if (bits % 4 == 0) bytes[1] = bytes[2] = 0;
  if (bits % 16 == 0) bytes[3] = bytes[4] = 0;
  return Real6::FromBytes(bytes);
}

// Operands as the sum meets them: a running sum up to 400 in magnitude and a
// term up to 1, their exponents anywhere from equal to far apart, down to the
// smallest Real6.
std::pair<Real6, Real6> RandomOperands(std::mt19937_64& random) {
  // The byte runs from -1 to 138. The two lowest values become zero in RandomReal, and 138 is
  // capped at 137, whose magnitudes lie from 2^8 up to 2^9.
  const int sum_exponent = 129 - 130 + static_cast<int>(random() % 140);  // up to 2^9
  // From -4 to 59 powers of two: a negative distance can make the term the larger operand, and one
  // past 40 puts it wholly below the last place of a 40-bit sum.
  const int distance = static_cast<int>(random() % 64) - 4;
  const int term_exponent = std::min(129, sum_exponent - distance);
  Real6 sum = RandomReal(random, std::min(sum_exponent, 137));
  Real6 term = RandomReal(random, term_exponent);
  if (random() % 8 == 0) term = -sum;  // exact cancellation
  if (random() % 2 == 0) std::swap(sum, term);
  return {sum, term};
}

TEST(FastSum, AdditionHasTheBitsOfTheRealAddition) {
  std::mt19937_64 random(2026);
  for (int k = 0; k < 2'000'000; ++k) {
    const auto [a, b] = RandomOperands(random);
    // No sum here can overflow, since one operand stays below 2^9 and the other is below 2 or its
    // negation, far from the limit of 2^127. The expected value therefore needs no error handling.
    const Real6 expected = a + b;
    const double got = fast_sum::Add(a.ToDouble(), b.ToDouble());
    // Comparing as doubles loses nothing: a double holds all 40 significand bits, so equal doubles
    // mean equal Real6 values.
    ASSERT_EQ(got, expected.ToDouble())
        << HexBytes(a) << " + " << HexBytes(b) << " = " << HexBytes(expected);
  }
}

TEST(FastSum, LanesHaveTheBitsOfTheRealAdditionOrAreMarked) {
  std::mt19937_64 random(2027);
  int marked = 0;
  constexpr int kRounds = 1'000'000;
  for (int k = 0; k < kRounds; ++k) {
    fast_sum::Lanes sums;
    fast_sum::Lanes terms;
    std::array<Real6, fast_sum::kLanes> expected;
    for (std::size_t lane = 0; lane < fast_sum::kLanes; ++lane) {
      const auto [a, b] = RandomOperands(random);
      sums[lane] = a.ToDouble();
      terms[lane] = b.ToDouble();
      expected[lane] = a + b;
    }
    fast_sum::LaneWords marks{};
    fast_sum::AddLanes(sums, terms, marks);
    for (std::size_t lane = 0; lane < fast_sum::kLanes; ++lane) {
      // A marked lane is only counted, as its sum need not match; an unmarked lane must match
      // exactly.
      if (fast_sum::Marked(marks, lane)) {
        ++marked;
        continue;
      }
      ASSERT_EQ(sums[lane], expected[lane].ToDouble()) << "lane " << lane << " of round " << k;
    }
  }
  // Both kinds occur in the table above.
  EXPECT_GT(marked, 0);
  // Were every lane marked, the loop would compare nothing and still pass. This bound proves that
  // at least one sum was checked.
  EXPECT_LT(marked, kRounds * static_cast<int>(fast_sum::kLanes));
}

#if PLATFORM_FAST_SUM_WIDE_LANES
// One wide addition and the baseline additions of the same lanes.
struct WideAndBaseline {
  // Holds the first operands before the call and the sums after it, as AddWideLanes adds in place.
  fast_sum::WideLanes wide_sums;
  fast_sum::WideMarks wide_marks;
  // One baseline register for each kLanes wide lanes: four wide lanes and two baseline lanes give
  // two entries, with lanes 0 and 1 in the first and 2 and 3 in the second.
  std::array<fast_sum::Lanes, fast_sum::kWideLanes / fast_sum::kLanes> sums;
  std::array<fast_sum::LaneWords, fast_sum::kWideLanes / fast_sum::kLanes> marks;
};

// The attribute allows AVX2 instructions in this function, so it may be called only once
// HasWideLanes has returned true. Operands and results pass by reference, which keeps wide vectors
// out of a call between functions built for different instruction sets.
[[gnu::target("avx2")]] void AddBothWays(const std::array<double, fast_sum::kWideLanes>& sums,
                                         const std::array<double, fast_sum::kWideLanes>& terms,
                                         WideAndBaseline& out) {
  fast_sum::WideLanes wide_terms;
  std::memcpy(&out.wide_sums, sums.data(), sizeof out.wide_sums);
  std::memcpy(&wide_terms, terms.data(), sizeof wide_terms);
  out.wide_marks = fast_sum::WideMarks{};
  fast_sum::AddWideLanes(out.wide_sums, wide_terms, out.wide_marks);
  for (std::size_t half = 0; half < out.sums.size(); ++half) {
    fast_sum::Lanes part_terms;
    std::memcpy(&out.sums[half], sums.data() + half * fast_sum::kLanes, sizeof out.sums[half]);
    std::memcpy(&part_terms, terms.data() + half * fast_sum::kLanes, sizeof part_terms);
    out.marks[half] = fast_sum::LaneWords{};
    fast_sum::AddLanes(out.sums[half], part_terms, out.marks[half]);
  }
}

TEST(FastSum, WideLanesAreTheBaselineLanesBitForBitMarksIncluded) {
  if (!fast_sum::HasWideLanes()) GTEST_SKIP() << "this CPU has no AVX2";
  std::mt19937_64 random(2031);
  int marked = 0;
  for (int k = 0; k < 1'000'000; ++k) {
    std::array<double, fast_sum::kWideLanes> sums;
    std::array<double, fast_sum::kWideLanes> terms;
    for (std::size_t lane = 0; lane < fast_sum::kWideLanes; ++lane) {
      const auto [a, b] = RandomOperands(random);
      sums[lane] = a.ToDouble();
      terms[lane] = b.ToDouble();
    }
    WideAndBaseline out{};
    AddBothWays(sums, terms, out);
    for (std::size_t lane = 0; lane < fast_sum::kWideLanes; ++lane) {
      const std::size_t half = lane / fast_sum::kLanes;
      const std::size_t within = lane % fast_sum::kLanes;
      // The two kinds of marks are stored differently, the wide ones as a value per lane that is
      // nonzero when marked, so both are reduced to a bool before they are compared.
      const bool baseline_marked = fast_sum::Marked(out.marks[half], within);
      ASSERT_EQ(out.wide_marks[lane] != 0, baseline_marked) << "lane " << lane << " of " << k;
      // Marked lanes are compared too. Bit patterns are stricter than ==, which would take -0 for
      // +0.
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out.wide_sums[lane]),
                std::bit_cast<std::uint64_t>(out.sums[half][within]))
          << "lane " << lane << " of round " << k;
      marked += baseline_marked ? 1 : 0;
    }
  }
  EXPECT_GT(marked, 0);
}

// The same additions with eight lanes to a register and with the baseline's
// two, lane for lane.
struct WidestAndBaseline {
  fast_sum::WidestLanes widest_sums;
  fast_sum::WidestMarks widest_marks;
  std::array<fast_sum::Lanes, fast_sum::kWidestLanes / fast_sum::kLanes> sums;
  std::array<fast_sum::LaneWords, fast_sum::kWidestLanes / fast_sum::kLanes> marks;
};

// The array length selects this overload. The flatten attribute asks the compiler to inline the
// calls made in the body, so the additions are compiled here with AVX-512F enabled. Call it only
// after HasWidestLanes has returned true.
[[gnu::target("avx512f"), gnu::flatten]] void AddBothWays(
    const std::array<double, fast_sum::kWidestLanes>& sums,
    const std::array<double, fast_sum::kWidestLanes>& terms, WidestAndBaseline& out) {
  fast_sum::WidestLanes widest_terms;
  std::memcpy(&out.widest_sums, sums.data(), sizeof out.widest_sums);
  std::memcpy(&widest_terms, terms.data(), sizeof widest_terms);
  out.widest_marks = 0;
  fast_sum::AddWidestLanes(out.widest_sums, widest_terms, out.widest_marks);
  // Eight lanes, two to a part, make four parts: part 2 starts at element 4 and holds lanes 4 and
  // 5.
  for (std::size_t part = 0; part < out.sums.size(); ++part) {
    fast_sum::Lanes part_terms;
    std::memcpy(&out.sums[part], sums.data() + part * fast_sum::kLanes, sizeof out.sums[part]);
    std::memcpy(&part_terms, terms.data() + part * fast_sum::kLanes, sizeof part_terms);
    out.marks[part] = fast_sum::LaneWords{};
    fast_sum::AddLanes(out.sums[part], part_terms, out.marks[part]);
  }
}

TEST(FastSum, WidestLanesAreTheBaselineLanesBitForBitMarksIncluded) {
  if (!fast_sum::HasWidestLanes()) GTEST_SKIP() << "this CPU has no AVX-512";
  std::mt19937_64 random(2032);
  int marked = 0;
  for (int k = 0; k < 1'000'000; ++k) {
    std::array<double, fast_sum::kWidestLanes> sums;
    std::array<double, fast_sum::kWidestLanes> terms;
    for (std::size_t lane = 0; lane < fast_sum::kWidestLanes; ++lane) {
      const auto [a, b] = RandomOperands(random);
      sums[lane] = a.ToDouble();
      terms[lane] = b.ToDouble();
    }
    WidestAndBaseline out{};
    AddBothWays(sums, terms, out);
    for (std::size_t lane = 0; lane < fast_sum::kWidestLanes; ++lane) {
      const std::size_t part = lane / fast_sum::kLanes;
      const std::size_t within = lane % fast_sum::kLanes;
      const bool baseline_marked = fast_sum::Marked(out.marks[part], within);
      ASSERT_EQ(fast_sum::Marked(out.widest_marks, lane), baseline_marked)
          << "lane " << lane << " of " << k;
      ASSERT_EQ(std::bit_cast<std::uint64_t>(out.widest_sums[lane]),
                std::bit_cast<std::uint64_t>(out.sums[part][within]))
          << "lane " << lane << " of round " << k;
      marked += baseline_marked ? 1 : 0;
    }
  }
  EXPECT_GT(marked, 0);
}

// What the CPU and the system say, asked here directly: the feature bit of
// leaf 7 and the register state the system saves (XCR0).
bool CpuAndSystemHave(unsigned leaf7_ebx_bit, std::uint64_t xcr0_bits) {
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  // The xgetbv instruction faults unless the system has enabled XSAVE, which the OSXSAVE bit
  // reports, so this test has to come before it.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0 || (ecx & bit_OSXSAVE) == 0) return false;
  std::uint32_t xcr0_low = 0, xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0_low), "=d"(xcr0_high) : "c"(0));
  const std::uint64_t xcr0 = (std::uint64_t{xcr0_high} << 32) | xcr0_low;
  // Every requested bit must be set: a CPU can have the instructions while the system does not
  // save their registers.
  if ((xcr0 & xcr0_bits) != xcr0_bits) return false;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return false;
  return (ebx & leaf7_ebx_bit) != 0;
}

TEST(FastSum, WidthsAreThoseTheCpuAndTheSystemHave) {
  constexpr std::uint64_t kSseAndAvxState = 0x6;                  // XMM, YMM
  // Together 0xE6. With an XCR0 of 0x7 the AVX test passes, as 0x7 & 0x6 is 0x6, but the AVX-512
  // test fails, as 0x7 & 0xE6 is 0x6 and not 0xE6.
  constexpr std::uint64_t kAvx512State = kSseAndAvxState | 0xE0;  // opmask, ZMM
  const struct {
    const char* width;
    bool has;
    bool expected;
  } cases[] = {
      {"four lanes (AVX2)", fast_sum::HasWideLanes(), CpuAndSystemHave(bit_AVX2, kSseAndAvxState)},
      {"eight lanes (AVX-512)", fast_sum::HasWidestLanes(),
       CpuAndSystemHave(bit_AVX512F, kAvx512State)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.has, c.expected) << c.width;
}
#endif

TEST(FastSum, TiesAndTheSmallestValues) {
  const Real6 one = Real6::FromInt(1);
  // The last place of 1 is 2^-39, so this is half of it, and 1 + 2^-40 has to become 1 + 2^-39.
  const Real6 ulp_half = Real6::FromBytes({129 - 40, 0, 0, 0, 0, 0});  // 2^-40
  const Real6 smallest = Real6::FromBytes({1, 0, 0, 0, 0, 0});         // 2^-128
  const Real6 odd = Real6::FromBytes({129, 1, 0, 0, 0, 0});            // 1 + 2^-39
  // Just below 1 the spacing is 2^-40, so 1 - 2^-40 is exact and not a tie. The pair of products
  // leaves 3 - 2 = 1 times the smallest value, the last result above zero.
  const struct {
    Real6 a;
    Real6 b;
  } cases[] = {
      {one, ulp_half},        // exactly halfway: away from zero
      {-one, -ulp_half},      // likewise, negative
      {odd, ulp_half},        // halfway from an odd last bit
      {one, -ulp_half},       // halfway below 1: a different binade
      {smallest, smallest},   // doubling the smallest
      {smallest, -smallest},  // cancelling to 0
      {smallest * Real6::FromInt(3), -smallest * Real6::FromInt(2)},
      {one, smallest},  // far below the last place
      {-one, smallest},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fast_sum::Add(c.a.ToDouble(), c.b.ToDouble()), (c.a + c.b).ToDouble())
        << HexBytes(c.a) << " + " << HexBytes(c.b);
  }
}

}  // namespace
}  // namespace platform
