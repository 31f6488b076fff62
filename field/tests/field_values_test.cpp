// The values of the wave sum at points whose values are known.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "field/compute_field.h"
#include "field_fixture.h"

namespace field {
namespace {

using fixture::AllOpen;
using fixture::Number;
using fixture::RunKernel;
using fixture::StateWith;
using platform::Real6;

// Expected values follow from the square of a sum over the open cells of sin(2 pi r / lambda), r
// being the path from cell to point. Cell (a, b) lies i + a - 40 and j + b - 40 steps from point
// (i, j), so cell (10, 10) faces (30, 30). With that cell alone, lambda 100 and D 50, point (31,
// 30) has r = sqrt(2501) = 50.01 and a squared sine of 3.947e-7.
struct KnownPoint {
  int i;
  int j;
  double value;
  double tolerance;  // half a unit of the last digit given
};

// Checks with EXPECT, so one wrong point does not hide the others in the list.
void ExpectPoints(const state::FieldGrid& field, const std::vector<KnownPoint>& points) {
  for (const KnownPoint& point : points) {
    EXPECT_NEAR(field(point.i, point.j).ToDouble(), point.value, point.tolerance)
        << "at (" << point.i << ", " << point.j << ")";
  }
}

class FieldValues : public ::testing::Test {};

TEST_F(FieldValues, OneCellInTheMiddle) {
  const auto run = RunKernel(fixture::Shipping, StateWith({{10, 10}}, Number("100"), Number("50")));
  // A stopped sum leaves later points unsummed, so their values would mean nothing; the test ends
  // here instead.
  ASSERT_FALSE(run.stop) << fixture::Describe(run.stop);
  ExpectPoints(run.field, {{29, 30, 3.94705e-7, 5e-12},
                           {31, 30, 3.94705e-7, 5e-12},
                           {1, 1, 0.634564, 5e-7},
                           {50, 50, 0.203350, 5e-7},
                           {100, 100, 0.400475, 5e-7},
                           {1, 100, 0.299700, 5e-7},
                           {60, 30, 0.248705, 5e-7}});
  // The path is D itself there: the phase is pi.
  EXPECT_LT(run.field(30, 30).ToDouble(), 1e-20);
}

TEST_F(FieldValues, OneCellOnTheScreenPlane) {
  const auto run = RunKernel(fixture::Shipping, StateWith({{10, 10}}, Number("100"), Number("0")));
  ASSERT_FALSE(run.stop) << fixture::Describe(run.stop);
  // Exactly zero, as r and so the sine's argument are 0. At D 50 the argument is a rounded pi,
  // which is why that test allows a tiny remainder.
  EXPECT_TRUE(run.field(30, 30).IsZero());
  ExpectPoints(run.field, {{31, 30, 3.94265e-3, 5e-9},
                           {30, 31, 3.94265e-3, 5e-9},
                           {55, 30, 1.00000, 5e-6},
                           {80, 80, 0.929108, 5e-7}});
}

// Cell (1, 1) faces (39, 39), where r is D: sin(2 pi 20 / 50) squared is 0.345492.
TEST_F(FieldValues, OneCellInTheCorner) {
  const auto run = RunKernel(fixture::Shipping, StateWith({{1, 1}}, Number("50"), Number("20")));
  ASSERT_FALSE(run.stop) << fixture::Describe(run.stop);
  ExpectPoints(run.field,
               {{39, 39, 0.345492, 5e-7}, {1, 1, 0.635398, 5e-7}, {100, 100, 0.982524, 5e-7}});
}

TEST_F(FieldValues, EveryCellOpen) {
  const auto run = RunKernel(fixture::Shipping, AllOpen(Number("100"), Number("50")));
  ASSERT_FALSE(run.stop) << fixture::Describe(run.stop);
  // The full aperture is its own mirror image, so i and 59 - i share a value: 1 with 58, 29 with
  // 30, 50 with 9. Column 100 would mirror to -41, off the grid, so it has only its diagonal
  // partner.
  ExpectPoints(run.field, {{1, 1, 96146.52, 5e-3},
                           {1, 58, 96146.52, 5e-3},
                           {58, 1, 96146.52, 5e-3},
                           {58, 58, 96146.52, 5e-3},
                           {29, 29, 277.973, 5e-4},
                           {29, 30, 277.973, 5e-4},
                           {30, 29, 277.973, 5e-4},
                           {30, 30, 277.973, 5e-4},
                           {50, 50, 38398.78, 5e-3},
                           {9, 50, 38398.78, 5e-3},
                           {100, 100, 64944.77, 5e-3},
                           {1, 100, 39877.57, 5e-3},
                           {100, 1, 39877.57, 5e-3},
                           {67, 70, 148868.45, 5e-3},
                           {70, 67, 148868.45, 5e-3}});
  // (67, 70) and (70, 67) hold the largest value of the grid.
  double largest = 0;
  for (const Real6& value : run.field) largest = std::max(largest, value.ToDouble());
  EXPECT_NEAR(largest, 148868.45, 5e-3);
}

// Wavelength 0 stops the sum at the wave number once a cell is open. With none open it must run
// through all 100 * 100 points and leave exact zeros.
TEST_F(FieldValues, NoOpenCellGivesZeroEverywhereEvenWithoutAWavelength) {
  for (const char* wavelength : {"100", "0"}) {
    const auto run = RunKernel(fixture::Shipping, StateWith({}, Number(wavelength), Number("50")));
    ASSERT_FALSE(run.stop) << fixture::Describe(run.stop);
    for (const Real6& value : run.field) ASSERT_EQ(value, Real6());
    EXPECT_EQ(run.points_summed, 10'000);
  }
}

// Mirror images agree to within rounding: the terms are added in the
// opposite order, so the last bits may differ.
class Symmetry : public FieldValues {
 protected:
  // A sum of n sines squared is at most n * n, so the bound is 1e-10 of the largest possible
  // value: 1.6e-5 for 400 cells.
  static double Bound(int open_cells) { return 1e-10 * open_cells * open_cells; }
};

TEST_F(Symmetry, ApertureSymmetricInBothAxesAndTheDiagonal) {
  // Symmetric under a <-> 21 - a, b <-> 21 - b and a <-> b.
  state::ProgramState state = StateWith({}, Number("100"), Number("50"));
  int open = 0;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) {
      // Folding a and b onto 1..10 gives mirrored cells the same u and v, and the formula below is
      // unchanged when u and v swap. Cell (1, 1) gives 15 % 5 = 0, open; (1, 2) and (2, 1) give 23
      // % 5 = 3, closed.
      const int u = std::min(a, 21 - a);
      const int v = std::min(b, 21 - b);
      const bool is_open = (u * 7 + v * 7 + u * v) % 5 < 2;
      state.ApertureMask(a, b) = is_open ? 1 : 0;
      open += is_open ? 1 : 0;
    }
  }
  // The mask was filled after StateWith got an empty list, so the count is set to match it.
  state.OpenCellCount = static_cast<std::int16_t>(open);
  const auto run = RunKernel(fixture::Shipping, state);
  ASSERT_FALSE(run.stop);
  // i ends at 58 because 59 - i must stay on the grid; j takes the full width.
  for (int i = 1; i <= 58; ++i) {
    for (int j = 1; j <= 100; ++j) {
      ASSERT_NEAR(run.field(i, j).ToDouble(), run.field(59 - i, j).ToDouble(), Bound(open))
          << i << ", " << j;
      ASSERT_NEAR(run.field(j, i).ToDouble(), run.field(j, 59 - i).ToDouble(), Bound(open))
          << j << ", " << i;
    }
  }
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      ASSERT_NEAR(run.field(i, j).ToDouble(), run.field(j, i).ToDouble(), Bound(open))
          << i << ", " << j;
    }
  }
}

// The distance enters the path only as its square, so its sign is gone before any term is formed.
TEST_F(Symmetry, NegativeDistanceIsTheSameToTheBit) {
  const auto near = RunKernel(fixture::Shipping, AllOpen(Number("100"), Number("50")));
  const auto negative = RunKernel(fixture::Shipping, AllOpen(Number("100"), Number("-50")));
  ASSERT_FALSE(near.stop);
  ASSERT_FALSE(negative.stop);
  EXPECT_TRUE(near.field == negative.field);
}

// A negative wavelength turns the sign of every sine, which the square of the sum removes.
TEST_F(Symmetry, NegativeWavelengthAgreesToWithinRounding) {
  const auto positive = RunKernel(fixture::Shipping, AllOpen(Number("100"), Number("50")));
  const auto negative = RunKernel(fixture::Shipping, AllOpen(Number("-100"), Number("50")));
  ASSERT_FALSE(positive.stop);
  ASSERT_FALSE(negative.stop);
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      ASSERT_NEAR(positive.field(i, j).ToDouble(), negative.field(i, j).ToDouble(), Bound(400));
    }
  }
}

}  // namespace
}  // namespace field
