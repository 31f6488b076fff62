// The stops of the wave sum: which error, at which step, after which points.
#include <gtest/gtest.h>

#include <ostream>

#include "field/compute_field.h"
#include "field_fixture.h"
#include "state/step_address.h"

namespace field {
namespace {

using fixture::Number;
using fixture::RunKernel;
using fixture::StateWith;
using platform::RunErrorCode;
using platform::StepAddress;

struct StopCase {
  const char* name;
  const char* wavelength;
  const char* distance;
  std::optional<RunErrorCode> code;  // nothing: the sum runs to its end
  StepAddress where;
  int points_summed;  // points told summed when the kernel is left
};

// Shown by its name in test listings.
void PrintTo(const StopCase& c, std::ostream* out) {
  *out << c.name;
}

class FieldStops : public ::testing::TestWithParam<StopCase> {};

TEST_P(FieldStops, BothKernelsStopAtTheSameStepAfterTheSamePoints) {
  const StopCase& c = GetParam();
  const state::ProgramState state =
      StateWith({{10, 10}, {11, 12}}, Number(c.wavelength), Number(c.distance));
  for (const auto& [kernel_name, kernel] :
       {std::pair<const char*, fixture::Kernel>{"shipping", fixture::Shipping},
        std::pair<const char*, fixture::Kernel>{"reference", fixture::Reference}}) {
    SCOPED_TRACE(kernel_name);
    const auto run = RunKernel(kernel, state);
    if (!c.code) {
      EXPECT_FALSE(run.stop) << fixture::Describe(run.stop);
    } else {
      ASSERT_TRUE(run.stop);
      EXPECT_EQ(run.stop->code(), *c.code);
      EXPECT_EQ(run.stop->where(), c.where);
    }
    EXPECT_EQ(run.points_summed, c.points_summed);
  }
}

INSTANTIATE_TEST_SUITE_P(
    , FieldStops,
    ::testing::Values(
        StopCase{"NoWavelength", "0", "50", RunErrorCode::kDivisionByZero, state::step::kWaveNumber,
                 0},
        StopCase{"NegativeZeroWavelength", "-0", "50", RunErrorCode::kDivisionByZero,
                 state::step::kWaveNumber, 0},
        StopCase{"DistanceWhoseSquareOverflows", "100", "2e19", RunErrorCode::kOverflow,
                 state::step::kDistanceSquared, 0},
        StopCase{"NegativeDistanceWhoseSquareOverflows", "100", "-1e20", RunErrorCode::kOverflow,
                 state::step::kDistanceSquared, 0},
        StopCase{"LargestDistanceThatStillFits", "100", "1.3e19", std::nullopt, {}, 10'000},
        StopCase{"WavelengthWhoseWaveNumberOverflows", "1e-38", "50", RunErrorCode::kOverflow,
                 state::step::kWaveNumber, 0},
        StopCase{"WavelengthWhosePhaseOverflows", "1e-37", "50", RunErrorCode::kOverflow,
                 state::step::kPhase, 0}),
    [](const ::testing::TestParamInfo<StopCase>& param_info) {
      return std::string(param_info.param.name);
    });

// A wave number so large that only paths shorter than about 44.25 fit. In
// screen column 1 the second cell's path reaches that first, at row 60, while
// the first cell's is still shorter: the sum stops part way through the
// point, after the 59 points before it are told.
TEST(FieldStopsPartWay, OverflowAtALaterTermTellsThePointsBeforeItAndLeavesThePartialSum) {
  const platform::Real6 lambda = Number("1.63412e-36");
  state::ProgramState state = StateWith({{19, 19}, {20, 20}}, lambda, Number("0"));
  // Points the sum never reaches keep what they held.
  const platform::Real6 marker = Number("7");
  for (platform::Real6& value : state.ScreenField) value = marker;

  const auto reference = RunKernel(fixture::Reference, state);
  ASSERT_TRUE(reference.stop);
  EXPECT_EQ(reference.stop->code(), RunErrorCode::kOverflow);
  EXPECT_EQ(reference.stop->where(), state::step::kPhase);
  EXPECT_EQ(reference.points_summed, 59);
  EXPECT_NE(reference.field(1, 60), marker);
  EXPECT_EQ(reference.field(1, 61), marker);
  EXPECT_EQ(reference.field(100, 100), marker);

  const auto shipping = RunKernel(fixture::Shipping, state);
  ASSERT_TRUE(shipping.stop);
  EXPECT_EQ(shipping.stop->code(), RunErrorCode::kOverflow);
  EXPECT_EQ(shipping.stop->where(), state::step::kPhase);
  EXPECT_EQ(shipping.points_summed, reference.points_summed);
  EXPECT_TRUE(shipping.field == reference.field);
}

}  // namespace
}  // namespace field
