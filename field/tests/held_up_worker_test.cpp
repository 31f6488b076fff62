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

// Holds the first worker that takes a piece of the kind there until Release
// (or gives up after a long while); the drawing thread takes its first piece
// of the kind only once a worker holds one.
class HeldWorker {
 public:
  explicit HeldWorker(WorkPiece piece) : piece_(piece) {}
  HeldWorker(const HeldWorker&) = delete;
  HeldWorker& operator=(const HeldWorker&) = delete;
  // The worker may still be in the hook: it leaves it first.
  ~HeldWorker() {
    Release();
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::seconds(60), [&] { return left_ || !held_; });
  }

  // The hook for FieldOptions::piece_taken.
  void Taken(WorkPiece piece, bool by_worker) {
    if (piece != piece_) return;
    std::unique_lock lock(mutex_);
    if (!by_worker) {
      changed_.wait_for(lock, std::chrono::seconds(20), [&] { return held_; });
      return;
    }
    if (held_) return;
    held_ = true;
    changed_.notify_all();
    gave_up_ = !changed_.wait_for(lock, std::chrono::seconds(20), [&] { return released_; });
    left_ = true;
    changed_.notify_all();
  }

  void Release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

  bool held() {
    const std::lock_guard lock(mutex_);
    return held_;
  }
  bool gave_up() {
    const std::lock_guard lock(mutex_);
    return gave_up_;
  }

 private:
  const WorkPiece piece_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  bool released_ = false;
  bool left_ = false;
  bool gave_up_ = false;
};

FieldOptions HoldingOptions(HeldWorker& held) {
  FieldOptions options{.workers = 2};
  options.piece_taken = [&held](WorkPiece piece, int, bool by_worker) {
    held.Taken(piece, by_worker);
  };
  return options;
}

fixture::KernelRun Alone(const state::ProgramState& state) {
  return RunKernel(
      [](const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed) {
        ComputeField(setup, field, points_summed, {.workers = 1});
      },
      state);
}

struct HeldPiece {
  const char* name;
  WorkPiece piece;
};

void PrintTo(const HeldPiece& c, std::ostream* out) {
  *out << c.name;
}

class HeldUpWorker : public ::testing::TestWithParam<HeldPiece> {};

// The worker is held until the calling thread has told the last column.
TEST_P(HeldUpWorker, TheRunFinishesWithoutItAndTheFieldIsTheSame) {
  const state::ProgramState state = AllOpen(Number("100"), Number("50"));
  const fixture::KernelRun alone = Alone(state);
  HeldWorker held(GetParam().piece);
  const FieldOptions options = HoldingOptions(held);
  const fixture::KernelRun with_held_worker = RunKernel(
      [&](const FieldSetup& setup, state::FieldGrid& field, const PointsSummed& points_summed) {
        ComputeField(
            setup, field,
            [&](int column, int first_row, int last_row) {
              points_summed(column, first_row, last_row);
              if (column == state::kScreenSize) held.Release();
            },
            options);
      },
      state);

  if (!held.held())
    GTEST_SKIP() << "no worker began such a piece (the pool could not start a thread)";
  EXPECT_FALSE(held.gave_up()) << "the run waited for the held-up worker";
  EXPECT_EQ(with_held_worker.field, alone.field);
  EXPECT_EQ(with_held_worker.points_summed, alone.points_summed);
}

// A field begun ahead: Finish returns once every column is told, with the
// worker still in its column (held until Finish returns).
TEST(HeldUpWorkerAhead, FinishReturnsWithoutWaitingForIt) {
  const state::ProgramState state = AllOpen(Number("100"), Number("50"));
  const fixture::KernelRun alone = Alone(state);
  HeldWorker held(WorkPiece::kColumn);
  FieldAhead ahead(fixture::SetupOf(state), HoldingOptions(held));
  const fixture::KernelRun drawn =
      RunKernel([&](const FieldSetup&, state::FieldGrid& field,
                    const PointsSummed& points_summed) { ahead.Finish(field, points_summed); },
                state);
  held.Release();

  if (!held.held()) GTEST_SKIP() << "no worker began a column (the pool could not start a thread)";
  EXPECT_FALSE(held.gave_up()) << "Finish waited for the held-up worker";
  EXPECT_EQ(drawn.field, alone.field);
  EXPECT_EQ(drawn.points_summed, alone.points_summed);
}

INSTANTIATE_TEST_SUITE_P(Pieces, HeldUpWorker,
                         ::testing::Values(HeldPiece{"TableMagnitude", WorkPiece::kTableMagnitude},
                                           HeldPiece{"Column", WorkPiece::kColumn}),
                         [](const ::testing::TestParamInfo<HeldPiece>& piece) {
                           return std::string(piece.param.name);
                         });

}  // namespace
}  // namespace field
