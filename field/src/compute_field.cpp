// The shipping wave sum, one summation of it: the table of terms
// (field_terms.h) built by every thread at hand, then the columns
// (column_summer.h) spread over the worker threads (worker_pool.h), while
// the calling thread takes them in point order and tells them. A recorded
// stop is raised exactly when the literal algorithm would reach its term,
// after exactly the points summed before it are told.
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
#include "field_terms.h"
#include "worker_pool.h"

namespace field {

namespace {

constexpr int kColumns = state::kScreenSize;
// Helpers of the table begin this many |dx| apart (prime to their count).
constexpr int kHelperSpread = 7;

// Puts column i into the field and tells its points; raises the recorded
// stop at its point, after telling the points before it.
void TakeColumn(state::FieldGrid& field, const PointsSummed& points_summed, int column,
                const ColumnOutcome& outcome) {
  const int rows = outcome.stopped_row != 0 ? outcome.stopped_row : state::kScreenSize;
  for (int j = 1; j <= rows; ++j) {
    field(column, j) = outcome.values[static_cast<std::size_t>(j - 1)];
  }
  const int summed = outcome.stopped_row != 0 ? outcome.stopped_row - 1 : rows;
  if (points_summed && summed > 0) points_summed(column, 1, summed);
  if (outcome.stopped_row != 0) throw platform::RunError(outcome.stop.code, outcome.stop.where);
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

// What a summation works in: the table and the finished columns, a quarter
// of a megabyte, kept for the process and reused by every summation. Static
// and all zero at first, so it costs nothing until written (no mapping, no
// clearing), and the first summation's threads fault in the pages of their
// own rows and columns side by side. One summation at a time uses it.
struct SummationStorage {
  std::mutex in_use;
  FieldTerms terms;
  std::array<ColumnOutcome, kColumns + 1> outcomes;
};

constinit SummationStorage g_summation_storage;

// The process's storage, or while another summation holds it (a field begun
// ahead and still held, or another thread's), storage of its own.
class HeldStorage {
 public:
  HeldStorage() : hold_(g_summation_storage.in_use, std::try_to_lock) {
    if (!hold_.owns_lock()) own_ = std::make_unique<SummationStorage>();
  }
  SummationStorage& Get() { return own_ ? *own_ : g_summation_storage; }

 private:
  std::unique_lock<std::mutex> hold_;
  std::unique_ptr<SummationStorage> own_;
};

unsigned WorkerCount(unsigned requested) {
  const unsigned count = requested != 0 ? requested : UsableCpuCount();
  return std::clamp(count, 1U, static_cast<unsigned>(kColumns));
}

// The threads a field sums on: one with no open cell, nothing to share out.
unsigned ThreadCount(const std::vector<OpenCell>& cells, const FieldOptions& options) {
  return cells.empty() ? 1 : WorkerCount(options.workers);
}

}  // namespace

// One summation of the field: the table of terms, built by every thread at
// hand, then the columns, summed alone or by the workers, and taken in order
// by the calling thread. The workers begin when it is made; the columns are
// taken, and the stop raised, when the caller takes them.
class Summation {
 public:
  Summation(const FieldSetup& setup, const FieldOptions& options)
      : setup_(setup),
        options_(options),
        cells_(OpenCells(setup.aperture)),
        // With no open cell no term is computed, so no division happens.
        any_term_(!cells_.empty()),
        storage_(held_storage_.Get()),
        // Prepare and ComputeMagnitude write every entry the sum reads.
        terms_(storage_.terms),
        summer_(terms_, cells_, options.lanes) {
    if (any_term_) terms_.Prepare(setup.distance, setup.wavelength);
    if (const unsigned thread_count = ThreadCount(cells_, options); thread_count > 1) {
      job_.emplace(
          WorkerPool::Shared(), thread_count - 1,
          [this] {
            BuildTable(true);
            WaitForTable();
            while (const int column = board_.Take()) SumTaken(column, true);
          },
          std::try_to_lock);
      // The pool is another summation's: this one sums alone.
      if (!job_->Posted()) job_.reset();
    }
  }
  Summation(const Summation&) = delete;
  Summation& operator=(const Summation&) = delete;
  // The workers' calls not begun are dropped; those running are waited for.
  ~Summation() {
    board_.Cancel();
    job_.reset();
  }

  const FieldSetup& setup() const { return setup_; }

  // No piece is begun any more; those running go on to their end.
  void EndSumming() { board_.Cancel(); }

  // Takes every column in order into the field and tells its points,
  // summing alongside the workers; raises the stop at its point.
  // Alone, this thread takes every |dx| and every column in order.
  void Take(state::FieldGrid& field, const PointsSummed& points_summed) {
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
      TakeColumn(field, points_summed, i, *outcome);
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

  const FieldSetup setup_;
  const FieldOptions options_;
  const std::vector<OpenCell> cells_;
  const bool any_term_;
  HeldStorage held_storage_;
  SummationStorage& storage_;
  FieldTerms& terms_;
  const ColumnSummer summer_;
  ColumnBoard board_;
  std::atomic<int> next_magnitude_{0};
  std::atomic<int> next_helper_{0};
  std::array<std::atomic<bool>, FieldTerms::kMagnitudes> magnitude_claimed_{};
  std::atomic<int> magnitudes_done_{0};
  std::optional<WorkerPool::Job> job_;  // last: it ends first
};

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

void StartFieldWorkers(const state::ApertureGrid& aperture, const FieldOptions& options) {
  const unsigned thread_count = ThreadCount(OpenCells(aperture), options);
  if (thread_count > 1) WorkerPool::Shared().StartAhead(thread_count - 1);
}

void EndWorkersWithNextField() {
  WorkerPool::Shared().EndWithNextJob();
}

void ComputeField(const FieldSetup& setup, state::FieldGrid& field,
                  const PointsSummed& points_summed, const FieldOptions& options) {
  Summation(setup, options).Take(field, points_summed);
}

FieldAhead::FieldAhead(const FieldSetup& setup, const FieldOptions& options)
    : summation_(std::make_unique<Summation>(setup, options)) {}

FieldAhead::~FieldAhead() = default;

bool FieldAhead::Sums(const FieldSetup& setup) const {
  return !finished_ && summation_->setup() == setup;
}

void FieldAhead::Finish(state::FieldGrid& field, const PointsSummed& points_summed) {
  // Once taken (or stopped) nothing more of it is summed, but a worker still
  // in a piece is not waited for here: the summation stays until this object
  // ends, so that the rest of the run is not held up by a thread whose CPU
  // the machine has taken away.
  finished_ = true;
  const std::unique_ptr<Summation, void (*)(Summation*)> end_summing(
      summation_.get(), [](Summation* summation) { summation->EndSumming(); });
  summation_->Take(field, points_summed);
}

}  // namespace field
