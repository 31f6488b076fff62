// The distinct wave terms of one summation: for given lambda and D a term depends
// only on dx*dx and dy*dy, so |dx| and |dy| from 0 to 80 give them all.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "field/wave_geometry.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"

namespace field {

// The stop a term meets, raised only when the sum reaches that term. Its
// default is all zero bits, like every other default of the summation storage:
// that storage then lies in zero-filled memory, whose pages cost nothing
// until written (a non-zero default would put it in the program's file, a
// page read and copied at the first write to it, with every other CPU's
// address translations flushed).
struct TermStop {
  platform::RunErrorCode code{};
  platform::StepAddress where{};
};

// A value, or the first stop met on the way to it.
struct TermOutcome {
  platform::Real6 value{};
  std::optional<TermStop> stop;
};

class FieldTerms {
 public:
  static constexpr int kLowestOffset = Offset(1, 1);      // i = a = 1
  static constexpr int kHighestOffset = Offset(100, 20);  // i = 100, a = 20
  static constexpr int kOffsets = kHighestOffset - kLowestOffset + 1;
  static constexpr int kMagnitudes = kHighestOffset + 1;  // |offset| 0..80
  // Each |dx| is computed by one thread and its rows written at once, each
  // row on cache lines of its own: threads never write a line another
  // writes.
  static constexpr std::size_t kCacheLine = 64;
  static constexpr std::size_t kRowLength = 120;  // kOffsets doubles, padded
  static_assert(kRowLength >= kOffsets && kRowLength * sizeof(double) % kCacheLine == 0);

  // The stop of one term, kept once per |dx|, |dy|.
  struct KeptStop {
    bool stops;
    TermStop stop;
  };

  // The terms of one |dx| by |dy|, computed apart from the table: two
  // threads may compute the same |dx| (when the one that took it is held
  // up), and one of them writes it.
  struct MagnitudeTerms {
    std::array<double, kMagnitudes> values;
    std::array<KeptStop, kMagnitudes> stops;
    bool any_stop;
  };

  // Every term, each by the operations of the literal algorithm in their
  // order; a stop is recorded, not raised. In three steps so that threads
  // can share the middle one: Prepare (D*D and 2*pi/lambda), then the terms
  // of every |dx| computed and written (different ones at once), then the
  // table is read.
  void Prepare(platform::Real6 distance, platform::Real6 wavelength);
  void ComputeMagnitude(int dx_magnitude, MagnitudeTerms& terms) const;
  void WriteMagnitude(int dx_magnitude, const MagnitudeTerms& terms);

  // Where the term of (dx, dy) lies in Values(); the terms of one dx follow
  // each other by dy, in a row of kRowLength.
  static constexpr std::size_t Index(int dx, int dy) {
    return static_cast<std::size_t>(dx - kLowestOffset) * kRowLength +
           static_cast<std::size_t>(dy - kLowestOffset);
  }
  // The terms as doubles (every Real6 is one exactly), for the fast sum.
  const double* Values() const { return values_.data(); }
  // Whether the term at Index(dx, dy) stops the run, and how.
  bool StopsAt(std::size_t index) const {
    const KeptStop* stop = Stop(index);
    return stop != nullptr && stop->stops;
  }
  TermStop StopAt(std::size_t index) const { return Stop(index)->stop; }
  bool AnyStop() const { return any_stop_.load(std::memory_order_relaxed); }

 private:
  // Shared by every term: D*D and 2*pi/lambda, met by the literal algorithm
  // at its first term. The first root depends on |dx| alone, and is taken
  // with its |dx|'s terms: the threads take the roots side by side, and a
  // summation's serial start is these two operations.
  TermOutcome distance_squared_;
  TermOutcome wave_number_;

  // The stops are kept once per |dx|, |dy|, and written only for a |dx|
  // with a stop; the values are kept for every sign, side by side for the
  // sum.
  static constexpr std::size_t kStopRowLength = (kMagnitudes * sizeof(KeptStop) + kCacheLine - 1) /
                                                kCacheLine * kCacheLine / sizeof(KeptStop);
  static_assert(kStopRowLength * sizeof(KeptStop) % kCacheLine == 0);

  // The stop kept for the term at `index`; none when its |dx| has none.
  const KeptStop* Stop(std::size_t index) const {
    const int dx = static_cast<int>(index / kRowLength) + kLowestOffset;
    const int dy = static_cast<int>(index % kRowLength) + kLowestOffset;
    const auto dx_magnitude = static_cast<std::size_t>(dx < 0 ? -dx : dx);
    if (!magnitude_stops_[dx_magnitude]) return nullptr;
    return &stops_[dx_magnitude * kStopRowLength + static_cast<std::size_t>(dy < 0 ? -dy : dy)];
  }

  // Every element is written by ComputeMagnitude before it is read; the
  // padding between rows is never read. Initialised, so that a table can be
  // made at compile time (the wave sum keeps one in static storage).
  alignas(kCacheLine) std::array<double, kOffsets * kRowLength> values_{};
  alignas(kCacheLine) std::array<KeptStop, kMagnitudes * kStopRowLength> stops_{};
  std::array<bool, kMagnitudes> magnitude_stops_{};  // whether |dx|'s row of stops_ holds one
  std::atomic<bool> any_stop_{false};
};

}  // namespace field
