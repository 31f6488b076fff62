// Every arithmetic operation against the independent MPFR model, over boundary
// operands crossed with each other and over weighted random operands.
//
// REAL6_ORACLE_LEVEL=long runs fifty times as many random pairs;
// REAL6_ORACLE_SEED=N replays a run (the seed is printed).
#include "real6_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/real6/real6.h"
#include "platform/real6/real6_unpacked.h"

namespace {

using platform::HexBytes;
using platform::Real6;
using real6_oracle::LongLevel;
using real6_oracle::Make;
using real6_oracle::Outcome;

// The 39 stored significand bits. The leading one is implied, and the bit above these in byte 5 is
// the sign.
constexpr std::uint64_t kFracMask = (std::uint64_t{1} << 39) - 1;

std::uint64_t Seed() {
  // Evaluated once, so every test and worker thread gets the same seed even when it comes from
  // random_device.
  static const std::uint64_t seed = [] {
    const char* text = std::getenv("REAL6_ORACLE_SEED");
    // Base 0 lets the variable be decimal, hexadecimal with 0x, or octal with a leading 0.
    if (text != nullptr) return static_cast<std::uint64_t>(std::strtoull(text, nullptr, 0));
    return LongLevel() ? std::uint64_t{std::random_device{}()} : std::uint64_t{20240601};
  }();
  return seed;
}

// The exponent bytes where the format has its edges, and significand patterns
// that stress carries and rounding.
const std::vector<int> kExponents = {0,   1,   2,   3,   88,  89,  90,  127, 128,
                                     129, 130, 131, 168, 169, 170, 253, 254, 255};

std::vector<std::uint64_t> FractionPatterns() {
  std::vector<std::uint64_t> patterns = {0, 1, kFracMask, kFracMask - 1};
  for (int bit = 0; bit < 39; ++bit) {
    patterns.push_back(std::uint64_t{1} << bit);                       // single bit
    patterns.push_back((std::uint64_t{1} << (bit + 1)) - 1);           // ones from the bottom
    // For bit 36 this sets bits 36 to 38; for bit 0 it is the whole mask.
    patterns.push_back(kFracMask & ~((std::uint64_t{1} << bit) - 1));  // ones from the top
  }
  // The patterns overlap, for example 1 is both a single bit and a run from the bottom.
  // std::unique drops only adjacent equals, so the sort has to come first.
  std::sort(patterns.begin(), patterns.end());
  patterns.erase(std::unique(patterns.begin(), patterns.end()), patterns.end());
  return patterns;
}

std::vector<Real6> BoundaryValues(const std::vector<std::uint64_t>& patterns) {
  std::vector<Real6> values;
  for (int exponent : kExponents) {
    for (std::uint64_t fraction : patterns) {
      for (bool negative : {false, true}) values.push_back(Make(negative, exponent, fraction));
      // Make ignores sign and fraction for exponent 0, so further patterns would only repeat the
      // same zero.
      if (exponent == 0) break;
    }
  }
  return values;
}

// Operands drawn from a seed: half from the boundary table, half random with
// exponents weighted toward the edges and significands toward bit runs; the
// second operand is often tied to the first so that the interesting
// alignments (cancellation, results at the range limits) are common.
class OperandSource {
 public:
  enum class Pairing { kAddition, kMultiplication, kDivision };

  OperandSource(std::uint64_t seed, Pairing pairing)
      : random_(seed), pairing_(pairing), table_(BoundaryValues(FractionPatterns())) {}

  std::pair<Real6, Real6> NextPair() {
    const Real6 a = NextValue();
    // Half of the pairs are independent, which also lets zero appear as the second operand; the
    // tied operands below are clamped to exponent 1 or more.
    if (Chance(2)) return {a, NextValue()};
    const int ea = a.ToBytes()[0];
    int eb = 0;
    switch (pairing_) {
      case Pairing::kAddition:  // close exponents, often a near copy of a
        // Offsets reach 45 either way, more than the 40 bits of a significand, so the smaller
        // operand can also fall wholly below the last place of the larger.
        eb = ea + Offset(45);
        // The near copy gets a random sign, so addition and subtraction both meet cancellation.
        if (Chance(2)) return {a, Make(Chance(2), std::clamp(eb, 1, 255), NearCopy(a))};
        break;
      case Pairing::kMultiplication:  // products at the edges of the range
        // The product of two powers of two is 2^(ea + eb - 258). A sum of 129 gives 2^-129, just
        // under the smallest value 2^-128, and 385 gives 2^127, where overflow starts; the offset
        // spreads the pairs over both sides.
        eb = (Chance(2) ? 129 : 385) - ea + Offset(3);
        break;
      case Pairing::kDivision:  // quotients at the edges of the range
        eb = ea - (Chance(2) ? 0 : 254) + Offset(3);
        break;
    }
    return {a, Make(Chance(2), std::clamp(eb, 1, 255), Fraction())};
  }

  Real6 NextValue() {
    if (Chance(2)) return table_[Below(table_.size())];
    int exponent = 0;
    // One in four of the values not taken from the table has any exponent byte with equal weight;
    // the others stay within 2 of a listed edge.
    if (Chance(4)) {
      exponent = static_cast<int>(Below(256));
    } else {
      exponent = std::clamp(kExponents[Below(kExponents.size())] + Offset(2), 0, 255);
    }
    return Make(Chance(2), exponent, Fraction());
  }

 private:
  bool Chance(std::uint64_t one_in) { return Below(one_in) == 0; }
  std::uint64_t Below(std::uint64_t bound) { return random_() % bound; }
  // Uniform from -spread to spread: a spread of 3 has width 7 and yields -3 to 3.
  int Offset(int spread) {
    const auto width = 2 * static_cast<std::uint64_t>(spread) + 1;
    return static_cast<int>(Below(width)) - spread;
  }

  std::uint64_t Fraction() {
    switch (Below(4)) {
      case 0: {  // a run of ones somewhere
        const auto low = Below(39);
        // The length is at least 1 and ends the run at bit 38 at the latest. With low at 38,
        // Below(1) is 0 and the run is a single bit.
        const auto length = 1 + Below(39 - low);
        return ((std::uint64_t{1} << length) - 1) << low;
      }
      case 1:  // sparse or dense bits
        // ANDing three draws sets each bit one time in eight, ORing them seven times in eight.
        return (Chance(2) ? random_() & random_() & random_() : random_() | random_() | random_()) &
               kFracMask;
      default:
        return random_() & kFracMask;
    }
  }

  // The significand of a with a few low bits changed.
  std::uint64_t NearCopy(Real6 a) {
    std::uint64_t fraction = 0;
    for (unsigned i = 0; i < 5; ++i) fraction |= std::uint64_t{a.ToBytes()[1 + i]} << (8 * i);
    // Byte 5 brought the sign along as bit 39; the mask removes it.
    fraction &= kFracMask;
    // Between 0 and 39 low bits may change. With 0 the copy is exact, so opposite signs and equal
    // exponents cancel to zero.
    const auto bits = Below(40);
    return (fraction ^ (random_() & ((std::uint64_t{1} << bits) - 1))) & kFracMask;
  }

  std::mt19937_64 random_;
  Pairing pairing_;
  std::vector<Real6> table_;
};

// Collects the first few disagreements, with every operand and result in hex.
class Mismatches {
 public:
  void Check(const std::string& operation, const std::vector<Real6>& operands,
             const Outcome& actual, const Outcome& expected) {
    // Agreement returns before the lock is taken, so the worker threads contend only over
    // mismatches.
    if (actual == expected) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Counting goes on past ten while the text stops growing, so count() still gives the full
    // number.
    if (++count_ > 10) return;
    std::ostringstream line;
    line << operation;
    for (Real6 operand : operands) line << " [" << HexBytes(operand) << "]";
    line << ": got " << actual << ", expected " << expected;
    text_ += line.str() + "\n";
  }
  // This and text() read without the lock, so call them only when no thread can still be in Check.
  // The tests do so after ForEachChunk, which joins its threads before it returns.
  std::size_t count() const { return count_; }
  const std::string& text() const { return text_; }

 private:
  std::mutex mutex_;
  std::size_t count_ = 0;
  std::string text_;
};

// Runs chunk(index) for index 0..chunks-1 on the machine's cores; each chunk
// seeds its own generator, so the operands do not depend on the core count.
void ForEachChunk(std::size_t chunks, const std::function<void(std::size_t)>& chunk) {
  std::atomic<std::size_t> next{0};
  // hardware_concurrency may return 0 when the number is unknown; the lower bound still starts one
  // worker.
  const std::size_t workers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 16);
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < workers; ++w) {
    threads.emplace_back([&] {
      // The atomic increment hands each index to exactly one worker, and a worker stops at its
      // first index past the end.
      for (std::size_t i = next++; i < chunks; i = next++) chunk(i);
    });
  }
  // The threads refer to next and chunk by reference, so they must finish before this function
  // returns.
  for (std::thread& thread : threads) thread.join();
}

struct BinaryOperation {
  const char* name;
  std::function<Real6(Real6, Real6)> under_test;
  std::function<Outcome(Real6, Real6)> oracle;
  OperandSource::Pairing pairing;
};

const BinaryOperation kBinaryOperations[] = {
    {"+", [](Real6 a, Real6 b) { return a + b; }, real6_oracle::Add,
     OperandSource::Pairing::kAddition},
    {"-", [](Real6 a, Real6 b) { return a - b; }, real6_oracle::Subtract,
     OperandSource::Pairing::kAddition},
    {"*", [](Real6 a, Real6 b) { return a * b; }, real6_oracle::Multiply,
     OperandSource::Pairing::kMultiplication},
    {"/", [](Real6 a, Real6 b) { return a / b; }, real6_oracle::Divide,
     OperandSource::Pairing::kDivision},
};

// GoogleTest finds this by its name and argument type and shows the operator in messages in place
// of the raw bytes of the struct.
void PrintTo(const BinaryOperation& op, std::ostream* out) {
  *out << op.name;
}

// Each chunk has its own generator, so changing this size changes the operands that a given seed
// produces.
constexpr std::size_t kChunkSize = 1 << 14;

std::size_t RandomPairs() {
  return LongLevel() ? 50'000'000 : 1'000'000;
}

void CheckBinary(const BinaryOperation& op, Real6 a, Real6 b, Mismatches& mismatches) {
  // Capture turns a thrown run-time error into an Outcome, so overflow or division by zero is
  // compared with the oracle like any other result.
  const Outcome actual = real6_oracle::Capture([&] { return op.under_test(a, b); });
  mismatches.Check(op.name, {a, b}, actual, op.oracle(a, b));
}

class BinaryOracleTest : public ::testing::TestWithParam<BinaryOperation> {};

TEST_P(BinaryOracleTest, BoundaryOperandsCrossed) {
  // Fewer patterns than the random draws use, so every pair fits in the time.
  const std::vector<Real6> values = BoundaryValues(
      {0, 1, kFracMask, kFracMask - 1, std::uint64_t{1} << 19, std::uint64_t{1} << 38,
       (std::uint64_t{1} << 20) - 1, kFracMask & ~((std::uint64_t{1} << 20) - 1)});
  Mismatches mismatches;
  // Eight patterns in two signs for 17 nonzero exponents, plus two zeros, make 274 values and
  // 75,076 ordered pairs. Each chunk is one left operand against all right ones.
  ForEachChunk(values.size(), [&](std::size_t i) {
    for (Real6 b : values) CheckBinary(GetParam(), values[i], b, mismatches);
  });
  EXPECT_EQ(mismatches.count(), 0u) << mismatches.text();
}

TEST_P(BinaryOracleTest, WeightedRandomOperands) {
  const BinaryOperation& op = GetParam();
  std::cout << "seed " << Seed() << " (REAL6_ORACLE_SEED replays it)\n";
  Mismatches mismatches;
  // The division drops the remainder: 1,000,000 pairs become 61 chunks of 16,384, which is 999,424
  // pairs.
  ForEachChunk(RandomPairs() / kChunkSize, [&](std::size_t chunk) {
    // Chunk 0 uses the seed itself. The multiplier is odd, so the products, which wrap modulo
    // 2^64, differ from chunk to chunk and so do the seeds.
    OperandSource source(Seed() ^ (chunk * 0x9E3779B97F4A7C15u), op.pairing);
    for (std::size_t i = 0; i < kChunkSize; ++i) {
      const auto [a, b] = source.NextPair();
      CheckBinary(op, a, b, mismatches);
    }
  });
  EXPECT_EQ(mismatches.count(), 0u) << mismatches.text();
}

INSTANTIATE_TEST_SUITE_P(Operations, BinaryOracleTest, ::testing::ValuesIn(kBinaryOperations),
                         [](const auto& test_info) {
                           // Test names may not contain the operator signs, so each one is mapped
                           // to a word.
                           switch (test_info.param.name[0]) {
                             case '+':
                               return std::string("Add");
                             case '-':
                               return std::string("Subtract");
                             case '*':
                               return std::string("Multiply");
                             default:
                               return std::string("Divide");
                           }
                         });

TEST(Real6SqrtOracle, BoundaryAndRandomOperands) {
  std::cout << "seed " << Seed() << " (REAL6_ORACLE_SEED replays it)\n";
  Mismatches mismatches;
  const auto check = [&](Real6 x) {
    mismatches.Check("sqrt", {x}, real6_oracle::Capture([&] { return platform::Sqrt(x); }),
                     real6_oracle::Sqrt(x));
  };
  // The full pattern table is affordable here, as a single operand needs no crossing. Its negative
  // values check that both sides report the same error.
  for (Real6 x : BoundaryValues(FractionPatterns())) check(x);
  ForEachChunk(RandomPairs() / kChunkSize, [&](std::size_t chunk) {
    // NextValue does not look at the pairing, so the one given here has no effect.
    OperandSource source(Seed() ^ (chunk * 0x9E3779B97F4A7C15u), OperandSource::Pairing::kAddition);
    for (std::size_t i = 0; i < kChunkSize; ++i) check(source.NextValue());
  });
  EXPECT_EQ(mismatches.count(), 0u) << mismatches.text();
}

// Hand-built cases where rounding, carries, cancellation and the range limits
// meet; each is checked against the oracle and against its known result.
struct KnownCase {
  const char* what;
  char op;
  Real6 a, b;
  Outcome expected;
};

Outcome Value(Real6 x) {
  return {std::nullopt, x};
}
// The zero value matches what Capture and the oracle put beside an error code; equality compares
// both fields.
Outcome Stop(platform::RunErrorCode code) {
  return {code, Real6{}};
}

// integer * 2^power, exactly; integer below 2^40.
Real6 Scaled(std::uint64_t integer, int power) {
  // Finds the highest set bit, so integer must not be 0, or the search would run past bit 0.
  int top = 63;
  while ((integer >> top) == 0) --top;
  // Shifts the highest bit to position 39, where the mask drops it as the implied one. For
  // Scaled(13367, -60), top is 13 and the exponent byte is 168 - 60 + 13 - 39 = 82.
  return Make(false, 168 + power + top - 39, (integer << (39 - top)) & kFracMask);
}

constexpr std::uint64_t kTop = std::uint64_t{1} << 38;  // the first stored bit: 0.5
// These three are built at start-up in the order of their definitions, so they must stay above the
// table that copies them.
const Real6 kOne = Make(false, 129, 0);
const Real6 kMax = Make(false, 255, kFracMask);
const Real6 kMin = Make(false, 1, 0);

// The last place of kMax is 2^87. Adding exponent byte 215, which is 2^86, is a tie that carries
// to 2^127 and overflows, while the next smaller operand leaves kMax. The product 2^-128 - 2^-169
// shows that rounding comes before the range test: the other order would give 0.
const KnownCase kKnownCases[] = {
    {"tie rounds away", '+', kOne, Make(false, 89, 0), Value(Make(false, 129, 1))},
    {"tie rounds away, negative", '+', Make(true, 129, 0), Make(true, 89, 0),
     Value(Make(true, 129, 1))},
    {"one bit above a tie", '+', kOne, Make(false, 89, 1), Value(Make(false, 129, 1))},
    {"one bit below a tie", '+', kOne, Make(false, 88, kFracMask), Value(kOne)},
    {"tie of a difference rounds away", '-', Make(false, 130, 0), Make(false, 89, 0),
     Value(Make(false, 130, 0))},
    {"difference one bit below a tie", '-', Make(false, 130, 0), Make(false, 89, 1),
     Value(Make(false, 129, kFracMask))},
    {"carry into the next power of two", '+', Make(false, 129, kFracMask), Make(false, 89, 0),
     Value(Make(false, 130, 0))},
    {"carry into overflow", '+', kMax, Make(false, 215, 0),
     Stop(platform::RunErrorCode::kOverflow)},
    {"just below overflow", '+', kMax, Make(false, 214, kFracMask), Value(kMax)},
    {"sum beyond the range", '+', kMax, kMax, Stop(platform::RunErrorCode::kOverflow)},
    {"product reaching 2^127", '*', Make(false, 255, 0), Make(false, 130, 0),
     Stop(platform::RunErrorCode::kOverflow)},
    {"exact cancellation", '-', Make(true, 170, 12345), Make(true, 170, 12345), Value(Real6{})},
    {"heavy cancellation is exact", '-', Make(false, 129, 1), kOne, Value(Make(false, 90, 0))},
    {"cancellation below the range gives 0", '-', Make(false, 2, 1), Make(false, 2, 0),
     Value(Real6{})},
    {"difference at the smallest value", '-', Make(false, 3, 0), Make(false, 2, kTop), Value(kMin)},
    {"zero factor", '*', Real6{}, kMax, Value(Real6{})},
    // 13367 * 164511353 = 2^41 - 1.
    {"2^-128 - 2^-169 rounds up to 2^-128", '*', Scaled(13367, -60), Scaled(164511353, -109),
     Value(kMin)},
    {"below 2^-128 becomes 0", '*', kMin, Make(false, 128, kFracMask), Value(Real6{})},
    {"smallest times one half", '*', kMin, Make(false, 128, 0), Value(Real6{})},
    {"quotient just below 2^-128", '/', kMin, Make(false, 129, 1), Value(Real6{})},
    {"quotient reaching 2^127", '/', Make(false, 255, 0), Make(false, 128, 0),
     Stop(platform::RunErrorCode::kOverflow)},
    {"division by zero", '/', kOne, Real6{}, Stop(platform::RunErrorCode::kDivisionByZero)},
    {"zero divided by zero", '/', Real6{}, Real6{}, Stop(platform::RunErrorCode::kDivisionByZero)},
    {"zero divided", '/', Real6{}, kMax, Value(Real6{})},
};

TEST(Real6KnownCases, MatchTheirResultsAndTheOracle) {
  for (const KnownCase& c : kKnownCases) {
    const auto under_test = [&]() -> Real6 {
      switch (c.op) {
        case '+':
          return c.a + c.b;
        case '-':
          return c.a - c.b;
        case '*':
          return c.a * c.b;
        default:
          return c.a / c.b;
      }
    };
    const auto oracle = [&] {
      switch (c.op) {
        case '+':
          return real6_oracle::Add(c.a, c.b);
        case '-':
          return real6_oracle::Subtract(c.a, c.b);
        case '*':
          return real6_oracle::Multiply(c.a, c.b);
        default:
          return real6_oracle::Divide(c.a, c.b);
      }
    };
    const Outcome actual = real6_oracle::Capture(under_test);
    const std::string operands = "[" + HexBytes(c.a) + "] " + c.op + " [" + HexBytes(c.b) + "]";
    // The oracle is held against the table first, which tells a mistaken table entry apart from a
    // failure of the arithmetic.
    EXPECT_EQ(oracle(), c.expected) << c.what << ": the case itself is wrong, " << operands;
    EXPECT_EQ(actual, c.expected) << c.what << ": " << operands;
  }
}

TEST(Real6Unpacked, RunningSumKeptUnpackedGivesThePackedBits) {
  std::mt19937_64 random(Seed());
  Real6 packed_sum;
  platform::real6::Unpacked unpacked_sum;
  for (int i = 0; i < 100'000; ++i) {
    // Terms like the wave terms: of magnitude at most 1, either sign.
    const Real6 term =
        Make(random() & 1, 100 + static_cast<int>(random() % 29), random() & kFracMask);
    packed_sum = packed_sum + term;
    // The unpacked sum is carried from term to term and never replaced by its packed form, so a
    // rounding difference between the two ways would persist.
    unpacked_sum = platform::real6::Add(unpacked_sum, platform::real6::Unpack(term));
    // Packing after every term stops the test at the first one where the sums part.
    ASSERT_EQ(HexBytes(platform::real6::Pack(unpacked_sum)), HexBytes(packed_sum))
        << "after term " << i;
  }
}

TEST(Real6ToDouble, IsExact) {
  std::mt19937_64 random(Seed());
  for (int i = 0; i < 100'000; ++i) {
    const Real6 x = Make(random() & 1, static_cast<int>(random() % 256), random() & kFracMask);
    real6_oracle::Mp exact;
    real6_oracle::ToMpfr(exact.get(), x);
    // mpfr_cmp_d compares without rounding either side, so 0 means the double is exactly x. Forty
    // significand bits and powers from 2^-128 to 2^126 fit a double.
    ASSERT_EQ(mpfr_cmp_d(exact.get(), x.ToDouble()), 0) << HexBytes(x);
  }
}

}  // namespace
