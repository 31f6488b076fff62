// The shipping wave sum. For given lambda and D a term depends only on dx*dx
// and dy*dy, so there are at most 81 x 81 distinct terms: they are computed
// once, each by the very operations of the literal algorithm, and a term that
// meets a stop records it instead of raising it. The points are then summed
// in the cells' order, columns spread over worker threads; the dots are drawn
// on the calling thread in point order, and a recorded stop is raised exactly
// when the literal algorithm would reach its term, after exactly the dots of
// the points finished before it.
#include "diffraction/compute_field.h"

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
#include <thread>
#include <vector>

#include "field_terms.h"
#include "platform/display.h"
#include "platform/fast_sum.h"
#include "platform/graphics.h"
#include "state/step_address.h"
#include "worker_pool.h"

namespace diffraction {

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
    // For cell c the term of point j is the one at dx = i + a_c - 40 and
    // dy = j + b_c - 40; the terms of one dx follow each other by dy, so the
    // cell's terms for j = 1..100 lie together from starts[c] on.
    std::vector<std::size_t> starts(cells_.size());
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      starts[c] = FieldTerms::Index(column + cells_[c].column - 40, 1 + cells_[c].row - 40);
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
  void SumUnchecked(const std::vector<std::size_t>& starts, ColumnOutcome& out) const {
    const double* values = terms_.Values();
    for (std::size_t first = 0; first < kRows; first += kRowsAtOnce) {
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
          const std::size_t row = first + chain * fast_sum::kLanes + lane;
          double sum = sums[chain][lane];
          if (fast_sum::Marked(marks[chain], lane)) [[unlikely]] {
            sum = 0;
            for (const std::size_t start : starts) sum = fast_sum::Add(sum, values[start + row]);
          }
          const platform::Real6 value = Real6::FromExactDouble(sum);
          out.values[row] = value * value;
        }
      }
    }
  }

  // Some term stops: point by point, up to the first term that stops.
  void SumChecked(const std::vector<std::size_t>& starts, ColumnOutcome& out) const {
    const double* values = terms_.Values();
    const bool* stops = terms_.Stops();
    for (std::size_t row = 0; row < kRows; ++row) {
      double sum = 0;
      for (const std::size_t start : starts) {
        const std::size_t index = start + row;
        if (stops[index]) {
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
};

// Puts column i into the state and draws its dots, in point order; raises the
// recorded stop at its point, after the dots of the points before it.
void DrawColumn(state::ProgramState& state, int column, const ColumnOutcome& outcome) {
  for (int j = 1; j <= state::kScreenSize; ++j) {
    state.ScreenField(column, j) = outcome.values[static_cast<std::size_t>(j - 1)];
    if (j == outcome.stopped_row) {
      throw platform::RunError(outcome.stop.code, outcome.stop.where);
    }
    platform::PutPixel(2 * column + 300, 2 * j + 50, 10);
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
  unsigned count = requested != 0 ? requested : std::thread::hardware_concurrency();
  return std::clamp(count, 1U, static_cast<unsigned>(kColumns));
}

}  // namespace

void ComputeField(state::ProgramState& state) {
  ComputeField(state, {});
}

void ComputeField(state::ProgramState& state, const FieldOptions& options) {
  const std::vector<OpenCell> cells = OpenCells(state.ApertureMask);
  // With no open cell no term is computed, so no division happens.
  const bool any_term = !cells.empty();
  const auto terms = std::make_unique<FieldTerms>();
  if (any_term) terms->Prepare(state.ScreenDistance, state.Wavelength);
  const ColumnSummer summer(*terms, cells);
  auto outcomes = std::make_unique<std::array<ColumnOutcome, kColumns + 1>>();

  // The table is shared out by |dx|; whoever is free takes the next one, so a
  // thread that starts late holds nobody up.
  std::atomic<int> next_magnitude{0};
  std::atomic<int> magnitudes_done{0};
  auto build_table = [&] {
    if (!any_term) return;
    for (int m = next_magnitude++; m < FieldTerms::kMagnitudes; m = next_magnitude++) {
      terms->ComputeMagnitude(m);
      if (++magnitudes_done == FieldTerms::kMagnitudes) magnitudes_done.notify_all();
    }
  };
  auto wait_for_table = [&] {
    if (!any_term) return;
    for (int done = magnitudes_done.load(); done < FieldTerms::kMagnitudes;
         done = magnitudes_done.load()) {
      magnitudes_done.wait(done);
    }
  };
  auto sum_alone = [&] {
    for (int i = 1; i <= kColumns; ++i) {
      ColumnOutcome& outcome = (*outcomes)[static_cast<std::size_t>(i)];
      summer.Sum(i, outcome);
      DrawColumn(state, i, outcome);
      if (options.column_drawn) options.column_drawn(i);
    }
  };

  const unsigned worker_count = WorkerCount(options.workers);
  if (worker_count == 1) {
    build_table();
    sum_alone();
    return;
  }

  // The workers share the table with this thread, then sum the columns.
  ColumnBoard board;
  const WorkerPool::Job job(WorkerPool::Shared(), worker_count, [&] {
    build_table();
    wait_for_table();
    while (const int column = board.Take()) {
      ColumnOutcome& outcome = (*outcomes)[static_cast<std::size_t>(column)];
      summer.Sum(column, outcome);
      board.Finish(column, outcome.stopped_row != 0);
    }
  });
  const CancelOnExit cancel_on_exit(board);
  build_table();
  wait_for_table();
  if (job.threads() == 0) {
    sum_alone();
    return;
  }
  for (int i = 1; i <= kColumns; ++i) {
    // The dots show as they are drawn (the graphics library presents while
    // drawing goes on); a wait in short steps shows them meanwhile too.
    while (!board.WaitFor(i, std::chrono::milliseconds(16))) platform::PresentScreen();
    DrawColumn(state, i, (*outcomes)[static_cast<std::size_t>(i)]);
    if (options.column_drawn) options.column_drawn(i);
  }
}

}  // namespace diffraction
