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

// The sums of one column's points, and which of them were marked unsure.
struct ColumnSums {
  std::array<double, kRows> sums;
  std::array<bool, kRows> marked;
};

// The widths of vector registers the row sum runs in: points side by side in
// the lanes of a register, and in several chains of registers, as each
// addition waits for the one before it in its chain. The same bits at every
// width (platform/fast_sum.h).
struct BaselineWidth {
  static constexpr std::size_t kLanes = fast_sum::kLanes;
  static constexpr std::size_t kChains = 10;
  using Sums = fast_sum::Lanes;
  using Marks = fast_sum::LaneWords;
  [[gnu::always_inline]] static void Add(Sums& sum, const Sums& term, Marks& marks) {
    fast_sum::AddLanes(sum, term, marks);
  }
  [[gnu::always_inline]] static bool Marked(const Marks& marks, std::size_t lane) {
    return fast_sum::Marked(marks, lane);
  }
};

#if PLATFORM_FAST_SUM_WIDE_LANES
struct Avx2Width {
  static constexpr std::size_t kLanes = fast_sum::kWideLanes;
  static constexpr std::size_t kChains = 5;
  using Sums = fast_sum::WideLanes;
  using Marks = fast_sum::WideMarks;
  [[gnu::always_inline]] static void Add(Sums& sum, const Sums& term, Marks& marks) {
    fast_sum::AddWideLanes(sum, term, marks);
  }
  [[gnu::always_inline]] static bool Marked(const Marks& marks, std::size_t lane) {
    return marks[lane] != 0;
  }
};

struct Avx512Width {
  static constexpr std::size_t kLanes = fast_sum::kWidestLanes;
  static constexpr std::size_t kChains = 5;
  using Sums = fast_sum::WidestLanes;
  using Marks = fast_sum::WidestMarks;
  [[gnu::always_inline]] static void Add(Sums& sum, const Sums& term, Marks& marks) {
    fast_sum::AddWidestLanes(sum, term, marks);
  }
  [[gnu::always_inline]] static bool Marked(const Marks& marks, std::size_t lane) {
    return fast_sum::Marked(marks, lane);
  }
};
#endif

// The one row sum: the sums of Width::kChains * Width::kLanes points from
// row `first` on, over the cells whose terms lie from starts[c] on. Inlined
// into each width's column sum, compiled for that width.
template <typename Width>
[[gnu::always_inline]] inline void SumRows(const double* values,
                                           std::span<const std::size_t> starts, std::size_t first,
                                           ColumnSums& out) {
  std::array<typename Width::Sums, Width::kChains> sums{};
  std::array<typename Width::Marks, Width::kChains> marks{};
  for (const std::size_t start : starts) {
    const double* terms = values + start + first;
    for (std::size_t chain = 0; chain < Width::kChains; ++chain) {
      typename Width::Sums term;
      std::memcpy(&term, terms + chain * Width::kLanes, sizeof term);
      Width::Add(sums[chain], term, marks[chain]);
    }
  }
  for (std::size_t chain = 0; chain < Width::kChains; ++chain) {
    for (std::size_t lane = 0; lane < Width::kLanes; ++lane) {
      const std::size_t row = first + chain * Width::kLanes + lane;
      out.sums[row] = sums[chain][lane];
      out.marked[row] = Width::Marked(marks[chain], lane);
    }
  }
}

// The whole column at each width.
using ColumnSum = void (*)(const double* values, std::span<const std::size_t> starts,
                           ColumnSums& out);

constexpr std::size_t kBaselineRows = BaselineWidth::kChains * BaselineWidth::kLanes;
static_assert(kRows % kBaselineRows == 0);

void SumColumnBaseline(const double* values, std::span<const std::size_t> starts, ColumnSums& out) {
  for (std::size_t first = 0; first < kRows; first += kBaselineRows) {
    SumRows<BaselineWidth>(values, starts, first, out);
  }
}

#if PLATFORM_FAST_SUM_WIDE_LANES
constexpr std::size_t kAvx2Rows = Avx2Width::kChains * Avx2Width::kLanes;
constexpr std::size_t kAvx512Rows = Avx512Width::kChains * Avx512Width::kLanes;
static_assert(kRows % kAvx2Rows == 0);
// Two passes of eight lanes, the rest in four.
static_assert(2 * kAvx512Rows + kAvx2Rows == kRows);

[[gnu::target("avx2")]] void SumColumnAvx2(const double* values,
                                           std::span<const std::size_t> starts, ColumnSums& out) {
  for (std::size_t first = 0; first < kRows; first += kAvx2Rows) {
    SumRows<Avx2Width>(values, starts, first, out);
  }
}

[[gnu::target("avx512f"), gnu::flatten]] void SumColumnAvx512(const double* values,
                                                              std::span<const std::size_t> starts,
                                                              ColumnSums& out) {
  SumRows<Avx512Width>(values, starts, 0, out);
  SumRows<Avx512Width>(values, starts, kAvx512Rows, out);
  SumRows<Avx2Width>(values, starts, 2 * kAvx512Rows, out);
}
#endif

// The widest the CPU has up to `lanes` (0: any), chosen once per width.
ColumnSum ColumnSumOf(unsigned lanes) {
#if PLATFORM_FAST_SUM_WIDE_LANES
  static const bool has_widest = fast_sum::HasWidestLanes();
  static const bool has_wide = fast_sum::HasWideLanes();
  const bool any = lanes == 0;
  if (has_widest && (any || lanes >= Avx512Width::kLanes)) return SumColumnAvx512;
  if (has_wide && (any || lanes >= Avx2Width::kLanes)) return SumColumnAvx2;
#else
  (void)lanes;
#endif
  return SumColumnBaseline;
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
  ColumnSummer(const FieldTerms& terms, const std::vector<OpenCell>& cells, unsigned lanes)
      : terms_(terms), cells_(cells), sum_column_(ColumnSumOf(lanes)) {}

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
    ColumnSums rows;
    sum_column_(values, starts, rows);
    for (std::size_t row = 0; row < kRows; ++row) {
      double sum = rows.sums[row];
      if (rows.marked[row]) [[unlikely]] {
        sum = 0;
        for (const std::size_t start : starts) sum = fast_sum::Add(sum, values[start + row]);
      }
      const platform::Real6 value = Real6::FromExactDouble(sum);
      out.values[row] = value * value;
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
  const ColumnSum sum_column_;
};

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
        summer_(*terms_, cells_, options.lanes),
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
