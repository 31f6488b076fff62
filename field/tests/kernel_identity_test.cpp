// The shipping kernel against the literal one: on random apertures and
// parameters, from the everyday ranges to the edges of the real type, every
// value, the stop and the points told summed before it must be the same.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>

#include "field/compute_field.h"
#include "field_fixture.h"

namespace field {
namespace {

using platform::Real6;

// A Real6 with the given exponent byte and random significand and sign.
Real6 RandomReal(std::mt19937_64& random, int exponent_byte, bool any_sign) {
  Real6::Bytes bytes{};
  bytes[0] = static_cast<std::uint8_t>(exponent_byte);
  const std::uint64_t bits = random();
  for (std::size_t k = 1; k < 6; ++k) bytes[k] = static_cast<std::uint8_t>(bits >> (8 * k));
  if (!any_sign) bytes[5] &= 0x7F;
  return Real6::FromBytes(bytes);
}

// Close to x: the last few bits of its significand replaced at random.
Real6 Near(std::mt19937_64& random, Real6 x) {
  Real6::Bytes bytes = x.ToBytes();
  bytes[1] = static_cast<std::uint8_t>(random());
  return Real6::FromBytes(bytes);
}

Real6 Between(std::mt19937_64& random, int low, int high) {
  // A whole number of hundredths.
  std::uniform_int_distribution<int> hundredths(low * 100, high * 100);
  return Real6::FromInt(hundredths(random)) / Real6::FromInt(100);
}

// 2^(e - 129) exactly.
Real6 PowerOfTwo(int exponent_byte) {
  return Real6::FromBytes({static_cast<std::uint8_t>(exponent_byte), 0, 0, 0, 0, 0});
}

struct Case {
  state::ProgramState state;
  std::string description;
};

Case RandomCase(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  state::ProgramState state;
  std::ostringstream text;

  // Mostly sparse apertures, so the literal kernel stays quick; now and then a
  // mask value other than 0 and 1, which counts as opaque.
  const int kind = static_cast<int>(seed % 8);
  const int cells = kind == 7 ? 24 : static_cast<int>(random() % 7);
  for (int c = 0; c < cells; ++c) {
    const int a = 1 + static_cast<int>(random() % 20);
    const int b = 1 + static_cast<int>(random() % 20);
    state.ApertureMask(a, b) = 1;
  }
  if (seed % 3 == 0) {
    state.ApertureMask(1 + static_cast<int>(random() % 20), 1 + static_cast<int>(random() % 20)) =
        static_cast<std::int16_t>(random() % 2 == 0 ? 2 : -1);
  }

  switch (kind) {
    case 0:
    case 7:  // the ranges the prompts name
      state.Wavelength = Between(random, 50, 200);
      state.ScreenDistance = Between(random, 20, 100);
      break;
    case 1:  // on the screen plane, or behind it
      state.Wavelength = Between(random, 1, 300);
      state.ScreenDistance = random() % 2 == 0 ? Real6() : -Between(random, 0, 100);
      break;
    case 2:  // any magnitude: large sine arguments, underflow, negative values
      state.Wavelength = RandomReal(random, 100 + static_cast<int>(random() % 60), true);
      state.ScreenDistance = RandomReal(random, 100 + static_cast<int>(random() % 60), true);
      break;
    case 3: {  // a wave number near the limit: the phase overflows for the longer paths
      const Real6 path_limit = Between(random, 1, 115);
      state.Wavelength = Near(random, platform::kTwoPi * path_limit * PowerOfTwo(2));
      state.ScreenDistance = Between(random, 0, 30);
      break;
    }
    case 4:  // D*D near the limit: r*r or the sums under the roots may overflow
      state.Wavelength = Between(random, 50, 200);
      state.ScreenDistance = Near(random, Real6::FromBytes({192, 0xF9, 0x33, 0xF3, 0x04, 0x35}));
      break;
    case 5:  // a wave number that overflows, or no wavelength at all
      state.Wavelength = random() % 2 == 0 ? Real6() : RandomReal(random, 1, true);
      state.ScreenDistance = Between(random, 0, 100);
      break;
    default:  // a distance whose square overflows, or underflows to 0
      state.Wavelength = Between(random, 50, 200);
      state.ScreenDistance = RandomReal(random,
                                        random() % 2 == 0 ? 193 + static_cast<int>(random() % 50)
                                                          : 1 + static_cast<int>(random() % 60),
                                        true);
      break;
  }
  text << "seed " << seed << ", wavelength " << platform::HexBytes(state.Wavelength)
       << ", distance " << platform::HexBytes(state.ScreenDistance) << ", " << cells
       << " cells drawn";
  return {state, text.str()};
}

// One random run per seed, so the runs spread over the test jobs.
class RandomRun : public ::testing::TestWithParam<std::uint64_t> {};

TEST_P(RandomRun, ShippingKernelEqualsTheLiteralOne) {
  constexpr unsigned kWorkerChoices[] = {0, 1, 3, 16};
  // Every width of the sum the CPU has, with every choice of workers.
  constexpr unsigned kLaneChoices[] = {2, 4, 8, 0};
  const std::uint64_t seed = GetParam();
  const Case c = RandomCase(seed);
  SCOPED_TRACE(c.description);
  const unsigned workers = kWorkerChoices[seed % 4];
  const unsigned lanes = kLaneChoices[(seed / 4) % 4];
  SCOPED_TRACE("workers " + std::to_string(workers) + ", lanes " + std::to_string(lanes));

  const auto reference = fixture::RunKernel(fixture::Reference, c.state);
  const auto shipping = fixture::RunKernel(
      [&](const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed) {
        ComputeField(setup, field, points_summed, {.workers = workers, .lanes = lanes});
      },
      c.state);

  ASSERT_EQ(fixture::Describe(shipping.stop), fixture::Describe(reference.stop));
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      ASSERT_EQ(platform::HexBytes(shipping.field(i, j)), platform::HexBytes(reference.field(i, j)))
          << "at (" << i << ", " << j << ")";
    }
  }
  ASSERT_EQ(shipping.points_summed, reference.points_summed);
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomRun, ::testing::Range<std::uint64_t>(1, 49));

// The table of random runs reaches both sides: runs that finish, runs that
// stop at their first term and runs that stop part of the way through.
TEST(KernelIdentity, RandomRunsCoverEveryOutcome) {
  int finished = 0;
  int stopped_at_once = 0;
  int stopped_later = 0;
  for (std::uint64_t seed = 1; seed < 49; ++seed) {
    const auto run = fixture::RunKernel(fixture::Shipping, RandomCase(seed).state);
    if (!run.stop) {
      ++finished;
    } else if (run.points_summed == 0) {
      ++stopped_at_once;
    } else {
      ++stopped_later;
    }
  }
  EXPECT_GT(finished, 0);
  EXPECT_GT(stopped_at_once, 0);
  EXPECT_GT(stopped_later, 0);
}

TEST(KernelIdentity, ColumnsAreToldWholeInOrderWithTheirValues) {
  state::ProgramState state;
  state.ApertureMask(5, 5) = 1;
  state.Wavelength = Real6::FromInt(100);
  state.ScreenDistance = Real6::FromInt(50);
  const fixture::KernelRun reference = fixture::RunKernel(fixture::Reference, state);
  for (const unsigned workers : {1U, 4U}) {
    SCOPED_TRACE("workers " + std::to_string(workers));
    state::FieldGrid field;
    int expected = 1;
    ComputeField(fixture::SetupOf(state), field,
                 [&](int column, int first_row, int last_row) {
                   EXPECT_EQ(column, expected);
                   EXPECT_EQ(first_row, 1);
                   EXPECT_EQ(last_row, state::kScreenSize);
                   // The column's values are in the field when it is told.
                   EXPECT_EQ(platform::HexBytes(field(column, last_row)),
                             platform::HexBytes(reference.field(column, last_row)));
                   ++expected;
                 },
                 {.workers = workers});
    EXPECT_EQ(expected, 101);
  }
}

}  // namespace
}  // namespace field
