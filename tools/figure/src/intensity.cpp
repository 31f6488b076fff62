/*
 * Computes the intensity on the screen behind a barrier by summing one unit wave per open cell.
 * Sines and cosines of the phase are tabulated by offset first, so the loop over screen points and
 * cells only looks up and adds. The result holds point (i, j), both counted from 1, at (i - 1) *
 * kScreenSize + (j - 1).
 */
#include "tools/figure/intensity.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tools::figure {

namespace {

// dx and dy lie from 1 + 1 - 40 to 100 + 20 - 40; a term depends on |dx|
// and |dy| alone, so one table of 81 x 81 holds every one.
constexpr int kLargestOffset = state::kScreenSize + state::kApertureSize - 40;
constexpr int kMagnitudes = kLargestOffset + 1;

}  // namespace

std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance) {
  const double wave_number = 2 * std::numbers::pi / wavelength;
  std::vector<double> sines(kMagnitudes * kMagnitudes);
  std::vector<double> cosines(kMagnitudes * kMagnitudes);
  for (int dx = 0; dx < kMagnitudes; ++dx) {
    for (int dy = 0; dy < kMagnitudes; ++dy) {
      const double r = std::sqrt(distance * distance + dx * dx + dy * dy);
      const auto at = static_cast<std::size_t>(dx * kMagnitudes + dy);
      sines[at] = std::sin(wave_number * r);
      cosines[at] = std::cos(wave_number * r);
    }
  }
  std::vector<std::array<int, 2>> cells;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) == 1) cells.push_back({a, b});
    }
  }
  std::vector<double> field(static_cast<std::size_t>(state::kScreenSize * state::kScreenSize));
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      double sine_sum = 0;
      double cosine_sum = 0;
      for (const auto& [a, b] : cells) {
        // For i = 1 and a = 1 the offset is -38, stored under 38.
        const auto at =
            static_cast<std::size_t>(std::abs(i + a - 40) * kMagnitudes + std::abs(j + b - 40));
        sine_sum += sines[at];
        cosine_sum += cosines[at];
      }
      // The squared length of the summed wave: n cells in phase give n², and no open cell gives 0.
      field[static_cast<std::size_t>((i - 1) * state::kScreenSize + (j - 1))] =
          sine_sum * sine_sum + cosine_sum * cosine_sum;
    }
  }
  return field;
}

}  // namespace tools::figure
