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
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "app/step_address.h"
#include "field_terms.h"
#include "platform/display.h"
#include "platform/graphics.h"

namespace diffraction {

namespace {

using platform::Real6;

constexpr int kColumns = app::kScreenSize;
constexpr int kRows = app::kScreenSize;
// Points summed side by side: independent chains of additions keep the
// core busy while each addition waits for the one before it.
constexpr std::size_t kRowsAtOnce = 4;
static_assert(kRows % kRowsAtOnce == 0);

// The open cells, in the order the sum visits them.
struct OpenCell {
  int column;
  int row;
};

std::vector<OpenCell> OpenCells(const app::ApertureGrid& mask) {
  std::vector<OpenCell> cells;
  for (int a = 1; a <= app::kBarrierSize; ++a) {
    for (int b = 1; b <= app::kBarrierSize; ++b) {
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
    // For cell c the term of point j is the one at dx_c = i + a_c - 40 and
    // dy = j + b_c - 40: one row of the table per cell, walked along j, so
    // rows[c][j - 1] is that term.
    std::vector<const FieldTerms::Entry*> rows(cells_.size());
    for (std::size_t c = 0; c < cells_.size(); ++c) {
      rows[c] = terms_.Row(column + cells_[c].column - 40) + terms_.RowIndex(cells_[c].row - 39);
    }
    if (terms_.AnyStop()) {
      SumChecked(rows, out);
    } else {
      SumUnchecked(rows, out);
    }
  }

 private:
  // No term stops: several points at once, no tests in the loop.
  void SumUnchecked(const std::vector<const FieldTerms::Entry*>& rows, ColumnOutcome& out) const {
    for (int j = 1; j <= kRows; j += static_cast<int>(kRowsAtOnce)) {
      std::array<FastSum, kRowsAtOnce> sums{};
      for (const FieldTerms::Entry* row : rows) {
        const FieldTerms::Entry* terms = row + (j - 1);
        for (std::size_t k = 0; k < kRowsAtOnce; ++k) sums[k].Add(terms[k].fast);
      }
      for (std::size_t k = 0; k < kRowsAtOnce; ++k) {
        const Real6 sum = sums[k].Value();
        out.values[static_cast<std::size_t>(j - 1) + k] = sum * sum;
      }
    }
  }

  // Some term stops: point by point, up to the first term that stops.
  void SumChecked(const std::vector<const FieldTerms::Entry*>& rows, ColumnOutcome& out) const {
    for (int j = 1; j <= kRows; ++j) {
      FastSum sum;
      for (const FieldTerms::Entry* row : rows) {
        const FieldTerms::Entry& term = row[j - 1];
        if (term.stops) {
          out.values[static_cast<std::size_t>(j - 1)] = sum.Value();
          out.stopped_row = j;
          out.stop = terms_.StopOf(term);
          return;
        }
        sum.Add(term.fast);
      }
      const Real6 value = sum.Value();
      out.values[static_cast<std::size_t>(j - 1)] = value * value;
    }
  }

  const FieldTerms& terms_;
  const std::vector<OpenCell>& cells_;
};

// Shows the dots while the sum runs, at most about once per frame.
class DotPresenter {
 public:
  void ColumnDrawn() {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ >= kFrame) {
      platform::PresentScreen();
      last_ = now;
    }
  }

 private:
  static constexpr std::chrono::milliseconds kFrame{16};
  std::chrono::steady_clock::time_point last_ = std::chrono::steady_clock::now();
};

// Puts column i into the state and draws its dots, in point order; raises the
// recorded stop at its point, after the dots of the points before it.
void DrawColumn(app::ProgramState& state, int column, const ColumnOutcome& outcome) {
  for (int j = 1; j <= kRows; ++j) {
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

// Joins the workers on every way out, a raised stop included.
class Workers {
 public:
  explicit Workers(ColumnBoard& board) : board_(board) {}
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;
  ~Workers() {
    board_.Cancel();
    for (std::thread& thread : threads_) thread.join();
  }
  template <typename Work>
  void Start(unsigned count, Work work) {
    for (unsigned t = 0; t < count; ++t) threads_.emplace_back(work);
  }

 private:
  ColumnBoard& board_;
  std::vector<std::thread> threads_;
};

unsigned WorkerCount(unsigned requested) {
  unsigned count = requested != 0 ? requested : std::thread::hardware_concurrency();
  return std::clamp(count, 1U, static_cast<unsigned>(kColumns));
}

}  // namespace

void ComputeField(app::ProgramState& state) {
  ComputeField(state, {});
}

void ComputeField(app::ProgramState& state, const FieldOptions& options) {
  const std::vector<OpenCell> cells = OpenCells(state.ApertureMask);
  // With no open cell no term is computed, so no division happens.
  const auto terms = std::make_unique<FieldTerms>();
  if (!cells.empty()) terms->Compute(state.ScreenDistance, state.Wavelength);
  const ColumnSummer summer(*terms, cells);
  auto outcomes = std::make_unique<std::array<ColumnOutcome, kColumns + 1>>();
  DotPresenter presenter;

  const unsigned worker_count = WorkerCount(options.workers);
  if (worker_count == 1) {
    for (int i = 1; i <= kColumns; ++i) {
      ColumnOutcome& outcome = (*outcomes)[static_cast<std::size_t>(i)];
      summer.Sum(i, outcome);
      DrawColumn(state, i, outcome);
      presenter.ColumnDrawn();
      if (options.column_drawn) options.column_drawn(i);
    }
    return;
  }

  ColumnBoard board;
  Workers workers(board);
  workers.Start(worker_count, [&] {
    while (const int column = board.Take()) {
      ColumnOutcome& outcome = (*outcomes)[static_cast<std::size_t>(column)];
      summer.Sum(column, outcome);
      board.Finish(column, outcome.stopped_row != 0);
    }
  });
  for (int i = 1; i <= kColumns; ++i) {
    // Waiting in short steps keeps the window shown while columns come in.
    while (!board.WaitFor(i, std::chrono::milliseconds(16))) platform::PresentScreen();
    DrawColumn(state, i, (*outcomes)[static_cast<std::size_t>(i)]);
    presenter.ColumnDrawn();
    if (options.column_drawn) options.column_drawn(i);
  }
}

}  // namespace diffraction
