// The distinct wave terms of one run: for given lambda and D a term depends
// only on dx*dx and dy*dy, so |dx| and |dy| from 0 to 80 give them all.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <optional>

#include "diffraction/screen_points.h"
#include "platform/real6.h"
#include "platform/stop.h"

namespace diffraction {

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
  // Whether the term stops the run, and how.
  const bool* Stops() const { return stops_.data(); }
  TermStop StopAt(std::size_t index) const { return stop_kinds_[index]; }
  bool AnyStop() const { return any_stop_.load(std::memory_order_relaxed); }

 private:
  // Shared by every term: D*D and 2*pi/lambda, met by the literal algorithm
  // at its first term; the first root depends on |dx| alone.
  TermOutcome wave_number_;
  std::array<TermOutcome, kMagnitudes> first_root_;

  std::array<double, kOffsets * kOffsets> values_{};
  std::array<bool, kOffsets * kOffsets> stops_{};
  std::array<TermStop, kOffsets * kOffsets> stop_kinds_{};
  std::atomic<bool> any_stop_{false};
};

}  // namespace diffraction
