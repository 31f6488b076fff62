// The distinct wave terms of one run: for given lambda and D a term depends
// only on dx*dx and dy*dy, so |dx| and |dy| from 0 to 80 give them all.
#pragma once

#include <array>
#include <cstdint>

#include "platform/real6.h"
#include "platform/real6_unpacked.h"
#include "platform/stop.h"

namespace diffraction {

// The stop a term meets, raised only when the sum reaches that term.
struct TermStop {
  platform::RunErrorCode code = platform::RunErrorCode::kDivisionByZero;
  platform::StepAddress where{};
};

// The running sum of one point, kept unpacked: the same bits as adding the
// packed values, without packing after every term. The sum of at most 400
// terms of magnitude 1 or less cannot overflow.
class FastSum {
 public:
  using Term = platform::real6::Unpacked;
  static Term Prepare(platform::Real6 term) { return platform::real6::Unpack(term); }
  void Add(const Term& term) { sum_ = platform::real6::Add(sum_, term); }
  platform::Real6 Value() const { return platform::real6::Pack(sum_); }

 private:
  Term sum_{};
};

class FieldTerms {
 public:
  static constexpr int kLowestOffset = 1 + 1 - 40;      // i = a = 1
  static constexpr int kHighestOffset = 100 + 20 - 40;  // i = 100, a = 20
  static constexpr int kOffsets = kHighestOffset - kLowestOffset + 1;
  static constexpr int kMagnitudes = kHighestOffset + 1;  // |offset| 0..80

  struct Entry {
    FastSum::Term fast{};
    bool stops = false;
  };

  // Every term for the distance and wavelength, each by the operations of the
  // literal algorithm in their order; a stop is recorded, not raised.
  void Compute(platform::Real6 distance, platform::Real6 wavelength);

  // The entries of dx, indexed by RowIndex(dy).
  const Entry* Row(int dx) const { return &entries_[Index(dx, kLowestOffset)]; }
  static constexpr int RowIndex(int dy) { return dy - kLowestOffset; }

  const Entry& At(int dx, int dy) const { return entries_[Index(dx, dy)]; }
  TermStop StopOf(const Entry& entry) const {
    return stops_[static_cast<std::size_t>(&entry - entries_.data())];
  }
  // The exact Real6 term, for checks.
  platform::Real6 ValueAt(int dx, int dy) const { return values_[Index(dx, dy)]; }
  bool AnyStop() const { return any_stop_; }

 private:
  static constexpr std::size_t Index(int dx, int dy) {
    return static_cast<std::size_t>((dx - kLowestOffset) * kOffsets + (dy - kLowestOffset));
  }

  std::array<Entry, kOffsets * kOffsets> entries_{};
  std::array<platform::Real6, kOffsets * kOffsets> values_{};
  std::array<TermStop, kOffsets * kOffsets> stops_{};
  bool any_stop_ = false;
};

}  // namespace diffraction
