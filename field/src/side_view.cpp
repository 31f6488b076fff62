#include "field/side_view.h"

#include <algorithm>
#include <cmath>

#include "field/wave_geometry.h"

namespace field {

SideView SideViewOf(const state::ApertureGrid& barrier, double wavelength, double distance, int row,
                    int depths) {
  SideView view{depths, {}};
  const std::size_t points = static_cast<std::size_t>(depths) * state::kScreenSize;
  view.sums.sines.assign(points, 0);
  view.sums.cosines.assign(points, 0);
  std::vector<int> cells_a;
  std::vector<int> cells_b;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) == 1) {
        cells_a.push_back(a);
        cells_b.push_back(b);
      }
    }
  }
  // At one depth a term depends on |dx| (0 to 80) and the cell's row b
  // alone: one table of them per depth, as WaveSumsOf keeps one per field.
  constexpr int kMagnitudes = state::kScreenSize + state::kApertureSize + kCellOffset + 1;
  std::vector<SineCosine> terms(static_cast<std::size_t>(kMagnitudes) * state::kApertureSize);
  const auto term_index = [](int dx, int b) {
    return static_cast<std::size_t>(dx) * state::kApertureSize + static_cast<std::size_t>(b - 1);
  };
  for (int depth = 1; depth <= depths; ++depth) {
    // The last depth is D itself, not D * depths / depths rounded.
    const double z = depth == depths ? distance : distance * depth / depths;
    for (int dx = 0; dx < kMagnitudes; ++dx) {
      for (int b = 1; b <= state::kApertureSize; ++b) {
        const int dy = std::abs(Offset(row, b));
        const double r = std::sqrt(z * z + dx * dx + dy * dy);
        terms[term_index(dx, b)] = SineCosineOfPeriods(r / wavelength);
      }
    }
    for (int i = 1; i <= state::kScreenSize; ++i) {
      double sine_sum = 0;
      double cosine_sum = 0;
      // The cells in the program's order, column by column, as WaveSumsOf.
      for (std::size_t c = 0; c < cells_a.size(); ++c) {
        const SineCosine& term = terms[term_index(std::abs(Offset(i, cells_a[c])), cells_b[c])];
        sine_sum += term.sine;
        cosine_sum += term.cosine;
      }
      view.sums.sines[SideIndex(i, depth)] = sine_sum;
      view.sums.cosines[SideIndex(i, depth)] = cosine_sum;
    }
  }
  return view;
}

int SideViewDepths(double wavelength, double distance) {
  const double wanted = 6 * std::abs(distance) / std::abs(wavelength);
  if (!(wanted >= 24)) return 24;  // NaN too
  return static_cast<int>(std::min(160.0, std::ceil(wanted)));
}

std::vector<double> WaveAtPhase(const WaveSums& sums, double phase) {
  const SineCosine shift = SineCosineOfPeriods(phase);
  std::vector<double> wave(sums.sines.size());
  for (std::size_t k = 0; k < wave.size(); ++k) {
    wave[k] = sums.sines[k] * shift.cosine - sums.cosines[k] * shift.sine;
  }
  return wave;
}

}  // namespace field
