#include "column_sums.h"

#include <cstring>

#include "platform/real6/fast_sum.h"

namespace field {

namespace {

namespace fast_sum = platform::fast_sum;

constexpr std::size_t kRows = kColumnRows;

// The widths of vector registers the row sum runs in: points side by side in
// the lanes of a register, and in several chains of registers, as each
// addition waits for the one before it in its chain. The same bits at every
// width (platform/real6/fast_sum.h).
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

}  // namespace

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

}  // namespace field
