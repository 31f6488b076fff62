// A field begun ahead on the workers and finished later is the field, stop
// and points told that ComputeField alone gives; it says whether it sums the
// field asked for, and while it is held another field is summed as well.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "field/compute_field.h"
#include "field_fixture.h"

namespace field {
namespace {

using fixture::Number;
using fixture::RunKernel;
using fixture::StateWith;

struct AheadCase {
  const char* name;
  state::ProgramState asked;  // the field wanted
  state::ProgramState ahead;  // what was begun ahead
};

void PrintTo(const AheadCase& c, std::ostream* out) {
  *out << c.name;
}

class FieldAheadCase : public ::testing::TestWithParam<AheadCase> {};

// The renderer's use: finished when it sums the field wanted, otherwise
// held while that field is computed beside it.
fixture::KernelRun FinishedOrComputedBeside(FieldAhead& ahead, const state::ProgramState& asked) {
  return RunKernel(
      [&](const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed) {
        if (ahead.Sums(setup)) {
          ahead.Finish(field, points_summed);
        } else {
          ComputeField(setup, field, points_summed);
        }
      },
      asked);
}

TEST_P(FieldAheadCase, GivesWhatComputeFieldAloneGives) {
  const AheadCase& c = GetParam();
  const fixture::KernelRun alone = RunKernel(fixture::Shipping, c.asked);
  FieldAhead ahead(fixture::SetupOf(c.ahead));
  EXPECT_EQ(ahead.Sums(fixture::SetupOf(c.asked)),
            fixture::SetupOf(c.ahead) == fixture::SetupOf(c.asked));
  const fixture::KernelRun drawn = FinishedOrComputedBeside(ahead, c.asked);
  EXPECT_EQ(fixture::Describe(drawn.stop), fixture::Describe(alone.stop));
  EXPECT_TRUE(drawn.field == alone.field);
  EXPECT_EQ(drawn.points_summed, alone.points_summed);
  EXPECT_FALSE(ahead.Sums(fixture::SetupOf(c.asked))) << "finished, or never the one asked";
}

const state::ProgramState kDoubleSlit = StateWith({{10, 8}, {10, 13}}, Number("5"), Number("30"));

INSTANTIATE_TEST_SUITE_P(
    , FieldAheadCase,
    ::testing::Values(
        AheadCase{"TheSameField", fixture::AllOpen(Number("100"), Number("50")),
                  fixture::AllOpen(Number("100"), Number("50"))},
        AheadCase{"TheSameDoubleSlit", kDoubleSlit, kDoubleSlit},
        AheadCase{"AStopPartWay",
                  StateWith({{19, 19}, {20, 20}}, Number("1.63412e-36"), Number("0")),
                  StateWith({{19, 19}, {20, 20}}, Number("1.63412e-36"), Number("0"))},
        AheadCase{"AStopAtTheFirstTerm", StateWith({{10, 10}}, Number("0"), Number("50")),
                  StateWith({{10, 10}}, Number("0"), Number("50"))},
        AheadCase{"NoOpenCell", StateWith({}, Number("5"), Number("30")),
                  StateWith({}, Number("5"), Number("30"))},
        AheadCase{"AnotherWavelength", kDoubleSlit,
                  StateWith({{10, 8}, {10, 13}}, Number("6"), Number("30"))},
        AheadCase{"AnotherDistance", kDoubleSlit,
                  StateWith({{10, 8}, {10, 13}}, Number("5"), Number("31"))},
        AheadCase{"AnotherAperture", kDoubleSlit, StateWith({{10, 8}}, Number("5"), Number("30"))}),
    [](const ::testing::TestParamInfo<AheadCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The summation begun is the one finished: begun with one worker and a
// hook, all of its table is taken on the calling thread when it is
// finished, and none when another field is computed beside it.
TEST(FieldAheadRun, IsDrawnOnlyForTheFieldItSums) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same field" : "another field");
    int taken_on_drawing_thread = 0;
    FieldOptions ahead_options{.workers = 1};
    ahead_options.piece_taken = [&](WorkPiece piece, int, bool by_worker) {
      if (piece == WorkPiece::kTableMagnitude && !by_worker) ++taken_on_drawing_thread;
    };
    FieldAhead ahead({.aperture = kDoubleSlit.ApertureMask,
                      .wavelength = kDoubleSlit.Wavelength,
                      .distance = same ? kDoubleSlit.ScreenDistance : Number("31")},
                     ahead_options);
    EXPECT_EQ(taken_on_drawing_thread, 0) << "nothing is summed before it is finished";
    FinishedOrComputedBeside(ahead, kDoubleSlit);
    EXPECT_EQ(taken_on_drawing_thread, same ? 81 : 0);
  }
}

}  // namespace
}  // namespace field
