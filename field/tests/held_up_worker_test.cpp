// A worker thread held up in the middle of its piece (on a shared machine
// its CPU can be taken away for a while) holds up neither the table nor the
// columns: the other threads do its piece again, and the field is the same.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <ostream>
#include <string>

#include "field/compute_field.h"
#include "field_fixture.h"

namespace field {
namespace {

using fixture::AllOpen;
using fixture::Number;
using fixture::RunKernel;

struct HeldPiece {
  const char* name;
  WorkPiece piece;
};

void PrintTo(const HeldPiece& c, std::ostream* out) {
  *out << c.name;
}

class HeldUpWorker : public ::testing::TestWithParam<HeldPiece> {
 protected:
  void SetUp() override { fixture::ClearHeadlessFramebuffer(); }
};

TEST_P(HeldUpWorker, TheRunFinishesWithoutItAndTheFieldIsTheSame) {
  const HeldPiece& c = GetParam();
  const state::ProgramState state = AllOpen(Number("100"), Number("50"));
  const fixture::KernelRun alone =
      RunKernel([](state::ProgramState& s) { ComputeField(s, {.workers = 1}); }, state);

  // The first worker to take a piece of the kind waits there until the
  // drawing thread has drawn the last column (or gives up after a long
  // while); the drawing thread takes its first piece of the kind only once
  // a worker holds one.
  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool last_column_drawn = false;
  bool gave_up = false;
  FieldOptions options{.workers = 2};
  options.column_drawn = [&](int column) {
    if (column != state::kScreenSize) return;
    const std::lock_guard lock(mutex);
    last_column_drawn = true;
    changed.notify_all();
  };
  options.piece_taken = [&](WorkPiece piece, int, bool by_worker) {
    if (piece != c.piece) return;
    std::unique_lock lock(mutex);
    if (!by_worker) {
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; });
      return;
    }
    if (held) return;
    held = true;
    changed.notify_all();
    gave_up = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return last_column_drawn; });
  };
  const fixture::KernelRun with_held_worker =
      RunKernel([&](state::ProgramState& s) { ComputeField(s, options); }, state);

  if (!held) GTEST_SKIP() << "no worker began such a piece (the pool could not start a thread)";
  EXPECT_FALSE(gave_up) << "the run waited for the held-up worker";
  EXPECT_EQ(with_held_worker.field, alone.field);
  EXPECT_EQ(with_held_worker.screen.pixels(), alone.screen.pixels());
}

// A field begun ahead: ComputeField returns once every column is drawn,
// with the worker still in its column.
TEST(HeldUpWorkerAhead, ComputeFieldReturnsWithoutWaitingForIt) {
  fixture::ClearHeadlessFramebuffer();
  const state::ProgramState state = AllOpen(Number("100"), Number("50"));
  const fixture::KernelRun alone =
      RunKernel([](state::ProgramState& s) { ComputeField(s, {.workers = 1}); }, state);

  std::mutex mutex;
  std::condition_variable changed;
  bool held = false;
  bool returned = false;
  bool released = false;
  bool gave_up = false;
  FieldOptions options{.workers = 2};
  options.piece_taken = [&](WorkPiece piece, int, bool by_worker) {
    if (piece != WorkPiece::kColumn) return;
    std::unique_lock lock(mutex);
    if (!by_worker) {
      changed.wait_for(lock, std::chrono::seconds(20), [&] { return held; });
      return;
    }
    if (held) return;
    held = true;
    changed.notify_all();
    gave_up = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return returned; });
    released = true;
    changed.notify_all();
  };
  fixture::ClearHeadlessFramebuffer();
  BeginFieldAhead(state.ApertureMask, state.Wavelength, state.ScreenDistance, options);
  const fixture::KernelRun drawn = RunKernel(fixture::Shipping, state);
  {
    std::unique_lock lock(mutex);
    returned = true;
    changed.notify_all();
    // The hook's variables are this test's: its worker leaves it first.
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return released || !held; });
  }
  if (!held) GTEST_SKIP() << "no worker began a column (the pool could not start a thread)";
  EXPECT_FALSE(gave_up) << "ComputeField waited for the held-up worker";
  EXPECT_EQ(drawn.field, alone.field);
  EXPECT_EQ(drawn.screen.pixels(), alone.screen.pixels());
}

INSTANTIATE_TEST_SUITE_P(Pieces, HeldUpWorker,
                         ::testing::Values(HeldPiece{"TableMagnitude", WorkPiece::kTableMagnitude},
                                           HeldPiece{"Column", WorkPiece::kColumn}),
                         [](const ::testing::TestParamInfo<HeldPiece>& piece) {
                           return std::string(piece.param.name);
                         });

}  // namespace
}  // namespace field
