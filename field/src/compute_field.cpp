// The shipping wave sum. For given lambda and D a term depends only on dx*dx
// and dy*dy, so there are at most 81 x 81 distinct terms: they are computed
// once, each by the very operations of the literal algorithm, and a term that
// meets a stop records it instead of raising it. The points are then summed
// in the cells' order, columns spread over worker threads; the dots are drawn
// on the calling thread in point order, and a recorded stop is raised exactly
// when the literal algorithm would reach its term, after exactly the dots of
// the points finished before it.
#include "field/compute_field.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "field/screen_points.h"
#include "field_terms.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/real6/fast_sum.h"
#include "state/step_address.h"
#include "worker_pool.h"

namespace field {

namespace {

namespace fast_sum = platform::fast_sum;

using platform::Real6;

constexpr int kColumns = state::kScreenSize;
constexpr std::size_t kRows = state::kScreenSize;
// Points summed side by side, in lanes of vector registers and in several
// chains of them: each addition waits for the one before it in its chain.
constexpr std::size_t kChains = 10;
constexpr std::size_t kRowsAtOnce = kChains * fast_sum::kLanes;
static_assert(kRows % kRowsAtOnce == 0);
constexpr std::size_t kCells = std::size_t{state::kBarrierSize} * state::kBarrierSize;

// The open cells, in the order the sum visits them.
struct OpenCell {
  int column;
  int row;
};

std::vector<OpenCell> OpenCells(const state::ApertureGrid& mask) {
  std::vector<OpenCell> cells;
  for (int a = 1; a <= state::kBarrierSize; ++a) {
    for (int b = 1; b <= state::kBarrierSize; ++b) {
      if (mask(a, b) == 1) cells.push_back({a, b});
    }
  }
  return cells;
}

// The sums of kRowsAtOnce points from row `first` on, and which of them
// were marked unsure.
struct RowSums {
  std::array<double, kRowsAtOnce> sums;
  std::array<bool, kRowsAtOnce> marked;
};

void SumRows(const double* values, std::span<const std::size_t> starts, std::size_t first,
             RowSums& out) {
  std::array<fast_sum::Lanes, kChains> sums{};
  std::array<fast_sum::LaneWords, kChains> marks{};
  for (const std::size_t start : starts) {
    const double* terms = values + start + first;
    for (std::size_t chain = 0; chain < kChains; ++chain) {
      fast_sum::Lanes term;
      std::memcpy(&term, terms + chain * fast_sum::kLanes, sizeof term);
      fast_sum::AddLanes(sums[chain], term, marks[chain]);
    }
  }
  for (std::size_t chain = 0; chain < kChains; ++chain) {
    for (std::size_t lane = 0; lane < fast_sum::kLanes; ++lane) {
      out.sums[chain * fast_sum::kLanes + lane] = sums[chain][lane];
      out.marked[chain * fast_sum::kLanes + lane] = fast_sum::Marked(marks[chain], lane);
    }
  }
}

#if PLATFORM_FAST_SUM_WIDE_LANES
// The same with four points to a register, the same bits.
constexpr std::size_t kWideChains = kRowsAtOnce / fast_sum::kWideLanes;
static_assert(kRowsAtOnce % fast_sum::kWideLanes == 0);

[[gnu::target("avx2")]] void SumRowsWide(const double* values, std::span<const std::size_t> starts,
                                         std::size_t first, RowSums& out) {
  std::array<fast_sum::WideLanes, kWideChains> sums{};
  std::array<fast_sum::WideMarks, kWideChains> marks{};
  for (const std::size_t start : starts) {
    const double* terms = values + start + first;
    for (std::size_t chain = 0; chain < kWideChains; ++chain) {
      fast_sum::WideLanes term;
      std::memcpy(&term, terms + chain * fast_sum::kWideLanes, sizeof term);
      fast_sum::AddWideLanes(sums[chain], term, marks[chain]);
    }
  }
  for (std::size_t chain = 0; chain < kWideChains; ++chain) {
    for (std::size_t lane = 0; lane < fast_sum::kWideLanes; ++lane) {
      out.sums[chain * fast_sum::kWideLanes + lane] = sums[chain][lane];
      out.marked[chain * fast_sum::kWideLanes + lane] = marks[chain][lane] != 0;
    }
  }
}

bool UseWideLanes() {
  static const bool wide = fast_sum::HasWideLanes();
  return wide;
}
#endif

// One finished screen column, as a worker leaves it for the drawing thread.
struct ColumnOutcome {
  std::array<Real6, kRows> values{};  // squared sums; at stopped_row the sum so far
  int stopped_row = 0;                // 0: every point finished
  TermStop stop{};
};

// Sums screen column i over the open cells with the table's terms.
class ColumnSummer {
 public:
  ColumnSummer(const FieldTerms& terms, const std::vector<OpenCell>& cells)
      : terms_(terms), cells_(cells) {}

  void Sum(int column, ColumnOutcome& out) const {
    // For cell c the term of point j is the one at dx = Offset(i, a_c) and
    // dy = Offset(j, b_c); the terms of one dx follow each other by dy, so the
    // cell's terms for j = 1..100 lie together from starts[c] on.
    // On the stack: a worker that allocates gets an allocator arena of its
    // own, whose set-up holds the process's address space locked.
    std::array<std::size_t, kCells> start_of{};
    const std::span<std::size_t> starts(start_of.data(), cells_.size());
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      starts[c] = FieldTerms::Index(Offset(column, cells_[c].column), Offset(1, cells_[c].row));
    }
    if (terms_.AnyStop()) {
      SumChecked(starts, out);
    } else {
      SumUnchecked(starts, out);
    }
  }

 private:
  // No term stops: many points at once, no tests in the loop. A point whose
  // lane was marked unsure is summed again one term at a time.
  void SumUnchecked(std::span<const std::size_t> starts, ColumnOutcome& out) const {
    const double* values = terms_.Values();
    for (std::size_t first = 0; first < kRows; first += kRowsAtOnce) {
      RowSums rows;
#if PLATFORM_FAST_SUM_WIDE_LANES
      if (wide_) {
        SumRowsWide(values, starts, first, rows);
      } else {
        SumRows(values, starts, first, rows);
      }
#else
      SumRows(values, starts, first, rows);
#endif
      for (std::size_t k = 0; k < kRowsAtOnce; ++k) {
        const std::size_t row = first + k;
        double sum = rows.sums[k];
        if (rows.marked[k]) [[unlikely]] {
          sum = 0;
          for (const std::size_t start : starts) sum = fast_sum::Add(sum, values[start + row]);
        }
        const platform::Real6 value = Real6::FromExactDouble(sum);
        out.values[row] = value * value;
      }
    }
  }

  // Some term stops: point by point, up to the first term that stops.
  void SumChecked(std::span<const std::size_t> starts, ColumnOutcome& out) const {
    const double* values = terms_.Values();
    for (std::size_t row = 0; row < kRows; ++row) {
      double sum = 0;
      for (const std::size_t start : starts) {
        const std::size_t index = start + row;
        if (terms_.StopsAt(index)) {
          out.values[row] = Real6::FromExactDouble(sum);
          out.stopped_row = static_cast<int>(row) + 1;
          out.stop = terms_.StopAt(index);
          return;
        }
        sum = fast_sum::Add(sum, values[index]);
      }
      const platform::Real6 value = Real6::FromExactDouble(sum);
      out.values[row] = value * value;
    }
  }

  const FieldTerms& terms_;
  const std::vector<OpenCell>& cells_;
#if PLATFORM_FAST_SUM_WIDE_LANES
  const bool wide_ = UseWideLanes();
#endif
};

// Puts column i into the state and draws its dots, in point order; raises the
// recorded stop at its point, after the dots of the points before it.
void DrawColumn(state::ProgramState& state, int column, const ColumnOutcome& outcome) {
  for (int j = 1; j <= state::kScreenSize; ++j) {
    state.ScreenField(column, j) = outcome.values[static_cast<std::size_t>(j - 1)];
    if (j == outcome.stopped_row) {
      throw platform::RunError(outcome.stop.code, outcome.stop.where);
    }
    platform::PutPixel(PointX(column), PointY(j), kDotColour);
  }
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

  void Finish(int column, bool stopped) {
    if (stopped) {
      int current = first_stopped_.load();
      while (column < current && !first_stopped_.compare_exchange_weak(current, column)) {
      }
    }
    {
      std::lock_guard lock(mutex_);
      done_[static_cast<std::size_t>(column)] = true;
    }
    changed_.notify_all();
  }

  // Waits for column i, at most `timeout`; true when it is done.
  bool WaitFor(int column, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout,
                             [&] { return done_[static_cast<std::size_t>(column)]; });
  }

  bool Done(int column) {
    std::lock_guard lock(mutex_);
    return done_[static_cast<std::size_t>(column)];
  }

  void Cancel() { cancelled_.store(true); }

 private:
  std::atomic<int> next_{1};
  std::atomic<int> first_stopped_{kColumns + 1};
  std::atomic<bool> cancelled_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::array<bool, kColumns + 1> done_{};
};

// Ends the workers' job early on every way out, a raised stop included.
class CancelOnExit {
 public:
  explicit CancelOnExit(ColumnBoard& board) : board_(board) {}
  CancelOnExit(const CancelOnExit&) = delete;
  CancelOnExit& operator=(const CancelOnExit&) = delete;
  ~CancelOnExit() { board_.Cancel(); }

 private:
  ColumnBoard& board_;
};

unsigned WorkerCount(unsigned requested) {
  const unsigned count = requested != 0 ? requested : UsableCpuCount();
  return std::clamp(count, 1U, static_cast<unsigned>(kColumns));
}

// One run of the wave sum: the table of terms, built by every thread at
// hand, then the columns, summed alone or by the workers while this thread
// draws them in order.
class FieldRun {
 public:
  FieldRun(state::ProgramState& state, const FieldOptions& options)
      : state_(state),
        options_(options),
        cells_(OpenCells(state.ApertureMask)),
        // With no open cell no term is computed, so no division happens.
        any_term_(!cells_.empty()),
        // Default-initialised, not cleared: Prepare writes every entry it reads.
        terms_(new FieldTerms),
        summer_(*terms_, cells_),
        outcomes_(std::make_unique<std::array<ColumnOutcome, kColumns + 1>>()) {
    if (any_term_) terms_->Prepare(state.ScreenDistance, state.Wavelength);
  }

  void Compute() {
    const unsigned thread_count = WorkerCount(options_.workers);
    if (thread_count == 1) {
      BuildTable();
      SumAlone();
    } else {
      SumWithWorkers(thread_count);
    }
  }

 private:
  // The table is shared out by |dx|; whoever is free takes the next one, so a
  // thread that starts late holds nobody up.
  void BuildTable() {
    if (!any_term_) return;
    for (int m = next_magnitude_++; m < FieldTerms::kMagnitudes; m = next_magnitude_++) {
      terms_->ComputeMagnitude(m);
      if (++magnitudes_done_ == FieldTerms::kMagnitudes) magnitudes_done_.notify_all();
    }
  }

  void WaitForTable() {
    if (!any_term_) return;
    for (int done = magnitudes_done_.load(); done < FieldTerms::kMagnitudes;
         done = magnitudes_done_.load()) {
      magnitudes_done_.wait(done);
    }
  }

  ColumnOutcome& Outcome(int column) { return (*outcomes_)[static_cast<std::size_t>(column)]; }

  void Drawn(int column) {
    DrawColumn(state_, column, Outcome(column));
    if (options_.column_drawn) options_.column_drawn(column);
  }

  void SumAlone() {
    for (int i = 1; i <= kColumns; ++i) {
      summer_.Sum(i, Outcome(i));
      Drawn(i);
    }
  }

  // The pool's workers and this thread share the table, then the columns:
  // this thread draws them in order and, while the one it is to draw is not
  // done, sums the next free column itself.
  void SumWithWorkers(unsigned thread_count) {
    ColumnBoard board;
    const auto sum_taken = [&](int column) {
      ColumnOutcome& outcome = Outcome(column);
      summer_.Sum(column, outcome);
      board.Finish(column, outcome.stopped_row != 0);
    };
    const WorkerPool::Job job(WorkerPool::Shared(), thread_count - 1, [&] {
      BuildTable();
      WaitForTable();
      while (const int column = board.Take()) sum_taken(column);
    });
    const CancelOnExit cancel_on_exit(board);
    BuildTable();
    WaitForTable();
    for (int i = 1; i <= kColumns; ++i) {
      while (!board.Done(i)) {
        if (const int column = board.Take()) {
          sum_taken(column);
        } else if (!board.WaitFor(i, std::chrono::milliseconds(16))) {
          // The dots show as they are drawn (the graphics library presents
          // while drawing goes on); a wait in short steps shows them too.
          platform::PresentScreen();
        }
      }
      Drawn(i);
    }
  }

  state::ProgramState& state_;
  const FieldOptions& options_;
  const std::vector<OpenCell> cells_;
  const bool any_term_;
  const std::unique_ptr<FieldTerms> terms_;
  const ColumnSummer summer_;
  const std::unique_ptr<std::array<ColumnOutcome, kColumns + 1>> outcomes_;
  std::atomic<int> next_magnitude_{0};
  std::atomic<int> magnitudes_done_{0};
};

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

void ComputeField(state::ProgramState& state) {
  ComputeField(state, {});
}

void ComputeField(state::ProgramState& state, const FieldOptions& options) {
  FieldRun(state, options).Compute();
}

}  // namespace field
