// A field begun ahead on the workers and drawn by the next ComputeField is
// the field, stop and dots that ComputeField alone gives; begun for other
// numbers or another barrier, it is dropped and the field asked for is
// summed.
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
  state::ProgramState asked;  // what ComputeField is given
  state::ProgramState ahead;  // what was begun ahead
};

void PrintTo(const AheadCase& c, std::ostream* out) {
  *out << c.name;
}

class FieldAhead : public ::testing::TestWithParam<AheadCase> {};

TEST_P(FieldAhead, DrawsWhatComputeFieldAloneDraws) {
  const AheadCase& c = GetParam();
  fixture::ClearHeadlessFramebuffer();
  const fixture::KernelRun alone = RunKernel(fixture::Shipping, c.asked);
  fixture::ClearHeadlessFramebuffer();
  BeginFieldAhead(c.ahead.ApertureMask, c.ahead.Wavelength, c.ahead.ScreenDistance);
  const fixture::KernelRun drawn = RunKernel(fixture::Shipping, c.asked);
  EXPECT_EQ(fixture::Describe(drawn.stop), fixture::Describe(alone.stop));
  EXPECT_TRUE(drawn.field == alone.field);
  EXPECT_TRUE(drawn.screen == alone.screen);
}

const state::ProgramState kDoubleSlit = StateWith({{10, 8}, {10, 13}}, Number("5"), Number("30"));

INSTANTIATE_TEST_SUITE_P(
    , FieldAhead,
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
        AheadCase{"AnotherBarrier", kDoubleSlit, StateWith({{10, 8}}, Number("5"), Number("30"))}),
    [](const ::testing::TestParamInfo<AheadCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The run begun is the one drawn: begun with one worker and a hook, all of
// its table is taken on the drawing thread when ComputeField draws it, and
// none when ComputeField is asked for another field.
TEST(FieldAheadRun, IsDrawnOnlyForTheFieldItSums) {
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same field" : "another field");
    int taken_on_drawing_thread = 0;
    FieldOptions ahead_options{.workers = 1};
    ahead_options.piece_taken = [&](WorkPiece piece, int, bool by_worker) {
      if (piece == WorkPiece::kTableMagnitude && !by_worker) ++taken_on_drawing_thread;
    };
    fixture::ClearHeadlessFramebuffer();
    BeginFieldAhead(kDoubleSlit.ApertureMask, kDoubleSlit.Wavelength,
                    same ? kDoubleSlit.ScreenDistance : Number("31"), ahead_options);
    EXPECT_EQ(taken_on_drawing_thread, 0) << "nothing is summed before it is drawn";
    RunKernel(fixture::Shipping, kDoubleSlit);
    EXPECT_EQ(taken_on_drawing_thread, same ? 81 : 0);
  }
}

}  // namespace
}  // namespace field
