// The distinct wave terms of one run: for given lambda and D a term depends
// only on dx*dx and dy*dy, so |dx| and |dy| from 0 to 80 give them all.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "field/screen_points.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"

namespace field {

// The stop a term meets, raised only when the sum reaches that term.
struct TermStop {
  platform::RunErrorCode code = platform::RunErrorCode::kDivisionByZero;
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

  // Every term, each by the operations of the literal algorithm in their
  // order; a stop is recorded, not raised. In three steps so that threads
  // can share the middle one: Prepare, then ComputeMagnitude for every |dx|
  // (different ones at once), then the table is read.
  void Prepare(platform::Real6 distance, platform::Real6 wavelength);
  void ComputeMagnitude(int dx_magnitude);
  void Compute(platform::Real6 distance, platform::Real6 wavelength) {
    Prepare(distance, wavelength);
    for (int m = 0; m < kMagnitudes; ++m) ComputeMagnitude(m);
  }

  // Where the term of (dx, dy) lies in Values() and Stops(); the terms of
  // one dx follow each other by dy.
  static constexpr std::size_t Index(int dx, int dy) {
    return static_cast<std::size_t>((dx - kLowestOffset) * kOffsets + (dy - kLowestOffset));
  }
  // The terms as doubles (every Real6 is one exactly), for the fast sum.
  const double* Values() const { return values_.data(); }
  // Whether the term at Index(dx, dy) stops the run, and how.
  bool StopsAt(std::size_t index) const { return stops_[MagnitudeIndex(index)]; }
  TermStop StopAt(std::size_t index) const { return stop_kinds_[MagnitudeIndex(index)]; }
  bool AnyStop() const { return any_stop_.load(std::memory_order_relaxed); }

 private:
  // Shared by every term: D*D and 2*pi/lambda, met by the literal algorithm
  // at its first term; the first root depends on |dx| alone.
  TermOutcome wave_number_;
  std::array<TermOutcome, kMagnitudes> first_root_;

  void Store(int dx_magnitude, int dy_magnitude, platform::Real6 term);

  // Where the stop of the term at Index(dx, dy) lies: stops are kept once
  // per |dx|, |dy|, the values for every sign, side by side for the sum.
  static constexpr std::size_t MagnitudeIndex(std::size_t index) {
    const int dx = static_cast<int>(index / kOffsets) + kLowestOffset;
    const int dy = static_cast<int>(index % kOffsets) + kLowestOffset;
    return static_cast<std::size_t>((dx < 0 ? -dx : dx) * kMagnitudes + (dy < 0 ? -dy : dy));
  }

  // Every element is written by ComputeMagnitude before it is read, so a
  // table is made without clearing: `new FieldTerms` default-initialises
  // the arrays.
  std::array<double, kOffsets * kOffsets> values_;
  std::array<bool, kMagnitudes * kMagnitudes> stops_;
  std::array<TermStop, kMagnitudes * kMagnitudes> stop_kinds_;
  std::atomic<bool> any_stop_{false};
};

}  // namespace field
