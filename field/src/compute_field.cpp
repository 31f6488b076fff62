// The shipping wave sum, the run of it: the table of terms (field_terms.h)
// built by every thread at hand, then the columns (column_summer.h) spread
// over the worker threads (worker_pool.h), while the calling thread draws
// the dots in point order. A recorded stop is raised exactly when the
// literal algorithm would reach its term, after exactly the dots of the
// points finished before it.
#include "field/compute_field.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "column_summer.h"
#include "field/screen_points.h"
#include "field_terms.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "worker_pool.h"

namespace field {

namespace {

constexpr int kColumns = state::kScreenSize;
// Helpers of the table begin this many |dx| apart (prime to their count).
constexpr int kHelperSpread = 7;

// Puts column i into the state and draws its dots, in point order; raises the
// recorded stop at its point, after the dots of the points before it.
// The dots go straight into the screen, the column as one drawing operation;
// the screen is taken at the first dot, so graphics that did not start stop
// there.
void DrawColumn(state::ProgramState& state, int column, const ColumnOutcome& outcome) {
  platform::Framebuffer* screen = nullptr;
  for (int j = 1; j <= state::kScreenSize; ++j) {
    state.ScreenField(column, j) = outcome.values[static_cast<std::size_t>(j - 1)];
    if (j == outcome.stopped_row) {
      throw platform::RunError(outcome.stop.code, outcome.stop.where);
    }
    if (screen == nullptr) screen = &platform::DrawDirectly();
    screen->Set(PointX(column), PointY(j), platform::PaletteIndex(kDotColour));
  }
  platform::FinishDrawingDirectly();
}

// The columns shared between the workers and the drawing thread.
class ColumnBoard {
 public:
  // The next column to sum, or 0 when there is nothing left worth summing.
  int Take() {
    const int column = next_.fetch_add(1, std::memory_order_relaxed);
    if (column > kColumns || column > first_stopped_.load(std::memory_order_relaxed) ||
        cancelled_.load(std::memory_order_relaxed)) {
      return 0;
    }
    return column;
  }

  // A finished column is marked without a lock: the drawing thread never
  // sleeps on it (it sums a column it would wait for itself).
  void Finish(int column, bool stopped) {
    if (stopped) Stopped(column);
    done_[static_cast<std::size_t>(column)].store(true, std::memory_order_release);
  }

  // No column after this one is worth summing.
  void Stopped(int column) {
    int current = first_stopped_.load();
    while (column < current && !first_stopped_.compare_exchange_weak(current, column)) {
    }
  }

  bool Done(int column) const {
    return done_[static_cast<std::size_t>(column)].load(std::memory_order_acquire);
  }

  void Cancel() { cancelled_.store(true); }

 private:
  std::atomic<int> next_{1};
  std::atomic<int> first_stopped_{kColumns + 1};
  std::atomic<bool> cancelled_{false};
  std::array<std::atomic<bool>, kColumns + 1> done_{};
};

// What a run of the wave sum works in: the table and the finished columns,
// a quarter of a megabyte, kept for the process and reused by every run.
// Static and all zero at first, so it costs nothing until written (no
// mapping, no clearing), and the first run's threads fault in the pages of
// their own rows and columns side by side. One run at a time uses it.
struct RunStorage {
  std::mutex in_use;
  FieldTerms terms;
  std::array<ColumnOutcome, kColumns + 1> outcomes;
};

constinit RunStorage g_run_storage;

RunStorage& TheRunStorage() {
  return g_run_storage;
}

unsigned WorkerCount(unsigned requested) {
  const unsigned count = requested != 0 ? requested : UsableCpuCount();
  return std::clamp(count, 1U, static_cast<unsigned>(kColumns));
}

// The threads a field sums on: one with no open cell, nothing to share out.
unsigned ThreadCount(const std::vector<OpenCell>& cells, const FieldOptions& options) {
  return cells.empty() ? 1 : WorkerCount(options.workers);
}

// One run of the wave sum: the table of terms, built by every thread at
// hand, then the columns, summed alone or by the workers, and drawn in order
// by the calling thread. The workers begin when the run is made; the
// columns are drawn, and the stop raised, when the caller draws.
class FieldRun {
 public:
  FieldRun(const state::ApertureGrid& mask, platform::Real6 distance, platform::Real6 wavelength,
           const FieldOptions& options)
      : mask_(mask),
        distance_(distance),
        wavelength_(wavelength),
        options_(options),
        cells_(OpenCells(mask)),
        // With no open cell no term is computed, so no division happens.
        any_term_(!cells_.empty()),
        storage_(TheRunStorage()),
        hold_(storage_.in_use),
        // Prepare and ComputeMagnitude write every entry the sum reads.
        terms_(storage_.terms),
        summer_(terms_, cells_, options.lanes) {
    if (any_term_) terms_.Prepare(distance, wavelength);
    if (const unsigned thread_count = ThreadCount(cells_, options); thread_count > 1) {
      job_.emplace(WorkerPool::Shared(), thread_count - 1, [this] {
        BuildTable(true);
        WaitForTable();
        while (const int column = board_.Take()) SumTaken(column, true);
      });
    }
  }
  FieldRun(const FieldRun&) = delete;
  FieldRun& operator=(const FieldRun&) = delete;
  // The workers' calls not begun are dropped; those running are waited for.
  ~FieldRun() {
    board_.Cancel();
    job_.reset();
  }

  // Whether this run sums the field `state` asks for, and has not been drawn.
  bool SumsFor(const state::ProgramState& state) const {
    return !ended_ && state.ApertureMask == mask_ && state.ScreenDistance == distance_ &&
           state.Wavelength == wavelength_;
  }

  // No piece is begun any more; those running go on to their end.
  void EndSumming() {
    ended_ = true;
    board_.Cancel();
  }

  // Draws every column in order into the state and the screen, summing
  // alongside the workers; raises the stop at its point.
  // Alone, this thread takes every |dx| and every column in order.
  void Draw(state::ProgramState& state, const ColumnDrawn& column_drawn) {
    BuildTable(false);
    WaitForTable();
    // While the column to draw is not done, this thread sums the next free
    // column; with none left, it sums the one to draw again rather than
    // wait for the thread that took it.
    ColumnOutcome own;
    for (int i = 1; i <= kColumns; ++i) {
      const ColumnOutcome* outcome = &Outcome(i);
      while (!board_.Done(i)) {
        if (const int column = board_.Take()) {
          SumTaken(column, false);
          continue;
        }
        summer_.Sum(i, own);
        if (own.stopped_row != 0) board_.Stopped(i);
        outcome = &own;
        break;
      }
      Drawn(state, column_drawn, i, *outcome);
    }
  }

 private:
  // The table is shared out by |dx|; whoever is free takes the next one, so a
  // thread that starts late holds nobody up. Once none is left to take, a
  // thread computes again those taken but not yet written, and the first to
  // finish one writes it: on a shared machine a CPU can be taken away for a
  // few hundred microseconds, and the |dx| its thread holds with it.
  void BuildTable(bool on_worker) {
    if (!any_term_) return;
    for (int m = next_magnitude_++; m < FieldTerms::kMagnitudes; m = next_magnitude_++) {
      if (options_.piece_taken) options_.piece_taken(WorkPiece::kTableMagnitude, m, on_worker);
      ComputeAndWrite(m);
    }
    // Each helper begins at another |dx|, so that two of them seldom
    // compute the same one again.
    const int first = next_helper_++ * kHelperSpread;
    for (int k = 0; k < FieldTerms::kMagnitudes &&
                    magnitudes_done_.load(std::memory_order_relaxed) < FieldTerms::kMagnitudes;
         ++k) {
      const int m = (first + k) % FieldTerms::kMagnitudes;
      if (!magnitude_claimed_[static_cast<std::size_t>(m)].load(std::memory_order_relaxed)) {
        ComputeAndWrite(m);
      }
    }
  }

  void ComputeAndWrite(int m) {
    FieldTerms::MagnitudeTerms terms;
    terms_.ComputeMagnitude(m, terms);
    if (magnitude_claimed_[static_cast<std::size_t>(m)].exchange(true)) return;  // written already
    terms_.WriteMagnitude(m, terms);
    if (++magnitudes_done_ == FieldTerms::kMagnitudes) magnitudes_done_.notify_all();
  }

  // Only a |dx| that another thread is writing out is left by now.
  void WaitForTable() {
    if (!any_term_) return;
    for (int done = magnitudes_done_.load(); done < FieldTerms::kMagnitudes;
         done = magnitudes_done_.load()) {
      magnitudes_done_.wait(done);
    }
  }

  ColumnOutcome& Outcome(int column) { return storage_.outcomes[static_cast<std::size_t>(column)]; }

  void SumTaken(int column, bool by_worker) {
    if (options_.piece_taken) options_.piece_taken(WorkPiece::kColumn, column, by_worker);
    ColumnOutcome& outcome = Outcome(column);
    summer_.Sum(column, outcome);
    board_.Finish(column, outcome.stopped_row != 0);
  }

  static void Drawn(state::ProgramState& state, const ColumnDrawn& column_drawn, int column,
                    const ColumnOutcome& outcome) {
    DrawColumn(state, column, outcome);
    if (column_drawn) column_drawn(column);
  }

  const state::ApertureGrid mask_;
  const platform::Real6 distance_;
  const platform::Real6 wavelength_;
  const FieldOptions options_;
  const std::vector<OpenCell> cells_;
  const bool any_term_;
  RunStorage& storage_;
  const std::lock_guard<std::mutex> hold_;
  FieldTerms& terms_;
  const ColumnSummer summer_;
  ColumnBoard board_;
  std::atomic<int> next_magnitude_{0};
  std::atomic<int> next_helper_{0};
  std::array<std::atomic<bool>, FieldTerms::kMagnitudes> magnitude_claimed_{};
  std::atomic<int> magnitudes_done_{0};
  bool ended_ = false;
  std::optional<WorkerPool::Job> job_;  // last: it ends first
};

// The run begun ahead of its ComputeField, if any: the calling thread's,
// and held by it (the run's storage and the pool's job) until its next
// field or the end of the process.
std::optional<FieldRun>& RunAhead() {
  // Never destroyed: a process that ends before drawing it, or with a
  // worker still in a piece, has its workers stopped with it.
  thread_local auto* const run = new std::optional<FieldRun>;
  return *run;
}

}  // namespace

unsigned UsableCpuCount() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  if (sched_getaffinity(0, sizeof cpus, &cpus) == 0) {
    const int count = CPU_COUNT(&cpus);
    if (count > 0) return static_cast<unsigned>(count);
  }
  return std::max(1U, std::thread::hardware_concurrency());
}

void StartFieldWorkers(const FieldOptions& options) {
  const unsigned thread_count = WorkerCount(options.workers);
  if (thread_count > 1) WorkerPool::Shared().StartAhead(thread_count - 1);
}

void StartFieldWorkers(const state::ApertureGrid& mask, const FieldOptions& options) {
  const unsigned thread_count = ThreadCount(OpenCells(mask), options);
  if (thread_count > 1) WorkerPool::Shared().StartAhead(thread_count - 1);
}

void EndWorkersWithNextField() {
  RunAhead().reset();  // a job begun ahead is the pool's until then
  WorkerPool::Shared().EndWithNextJob();
}

void ComputeField(state::ProgramState& state) {
  ComputeField(state, {});
}

void BeginFieldAhead(const state::ApertureGrid& mask, platform::Real6 wavelength,
                     platform::Real6 distance, const FieldOptions& options) {
  std::optional<FieldRun>& ahead = RunAhead();
  ahead.reset();
  ahead.emplace(mask, distance, wavelength, options);
}

void ComputeField(state::ProgramState& state, const FieldOptions& options) {
  std::optional<FieldRun>& ahead = RunAhead();
  if (ahead && ahead->SumsFor(state)) {
    // Once drawn (or stopped) nothing more of it is summed, but a worker
    // still in a piece is not waited for here: the run stays until the next
    // field or the end of the process, so that the rest of this one is not
    // held up by a thread whose CPU the machine has taken away.
    const std::unique_ptr<FieldRun, void (*)(FieldRun*)> end_summing(
        &*ahead, [](FieldRun* run) { run->EndSumming(); });
    ahead->Draw(state, options.column_drawn);
    return;
  }
  ahead.reset();
  FieldRun(state.ApertureMask, state.ScreenDistance, state.Wavelength, options)
      .Draw(state, options.column_drawn);
}

}  // namespace field
