/*
 * Sums the waves from the open barrier cells at each screen point and squares the result into a
 * time-averaged intensity. The CSV writer either hands the run to the renderer's own table or
 * formats these intensities with their share of the largest possible. The regime is worked out
 * separately, from the extent of the open cells alone.
 */
#include "explore_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "field_csv.h"

namespace explore {

namespace {

// dx and dy lie from 1 + 1 - 40 to 100 + 20 - 40; a term depends on |dx|
// and |dy| alone.
constexpr int kMagnitudes = state::kScreenSize + state::kBarrierSize - 40 + 1;

}  // namespace

std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance) {
  const double wave_number = 2 * std::numbers::pi / wavelength;
  // Sine and cosine are tabulated once per pair of magnitudes, 81 * 81 = 6561 entries, so the
  // loops over screen points and cells only look up and add.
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
  for (int a = 1; a <= state::kBarrierSize; ++a) {
    for (int b = 1; b <= state::kBarrierSize; ++b) {
      if (barrier(a, b) == 1) cells.push_back({a, b});
    }
  }
  std::vector<double> field(static_cast<std::size_t>(state::kScreenSize * state::kScreenSize));
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      double sine_sum = 0;
      double cosine_sum = 0;
      for (const auto& [a, b] : cells) {
        // The absolute values fold negative offsets onto the table: i = 1, a = 1 gives row 38, and
        // i = 100, a = 20 gives row 80, the last.
        const auto at =
            static_cast<std::size_t>(std::abs(i + a - 40) * kMagnitudes + std::abs(j + b - 40));
        sine_sum += sines[at];
        cosine_sum += cosines[at];
      }
      // Squaring both sums removes the dependence on time; one open cell gives 1 everywhere.
      field[static_cast<std::size_t>((i - 1) * state::kScreenSize + (j - 1))] =
          sine_sum * sine_sum + cosine_sum * cosine_sum;
    }
  }
  return field;
}

std::string FieldCsv(const state::ProgramState& state, Model model) {
  if (model == Model::kInstant) return render::FieldCsv(state);
  const std::vector<double> field = IntensityField(
      state.ApertureMask, state.Wavelength.ToDouble(), state.ScreenDistance.ToDouble());
  // N waves in phase sum to amplitude N, hence N * N: 3 open cells give at most 9.
  const double most = static_cast<double>(state.OpenCellCount) * state.OpenCellCount;
  std::string text = "i,j,intensity,percent\n";
  char row[96];
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      const double value = field[static_cast<std::size_t>((i - 1) * state::kScreenSize + (j - 1))];
      std::snprintf(row, sizeof row, "%d,%d,%.12g,%.12g\n", i, j, value, 100 * value / most);
      text += row;
    }
  }
  return text;
}

Regime RegimeOf(const state::ApertureGrid& barrier, double wavelength, double distance) {
  // The bounds start outside the grid, so the first open cell replaces them all, and high_a stays
  // 0 only when none is open.
  int low_a = state::kBarrierSize + 1;
  int high_a = 0;
  int low_b = state::kBarrierSize + 1;
  int high_b = 0;
  for (int a = 1; a <= state::kBarrierSize; ++a) {
    for (int b = 1; b <= state::kBarrierSize; ++b) {
      if (barrier(a, b) != 1) continue;
      low_a = std::min(low_a, a);
      high_a = std::max(high_a, a);
      low_b = std::min(low_b, b);
      high_b = std::max(high_b, b);
    }
  }
  if (high_a == 0) return {0, "no cell is open"};
  // Both ends count, and so do opaque cells between them: columns 3 to 5 give a half width of 1.5.
  const double half_width = std::max(high_a - low_a + 1, high_b - low_b + 1) / 2.0;
  const double product = std::abs(wavelength * distance);
  // A zero product yields infinity, which falls under "geometric shadow" below.
  const double number = product == 0 ? INFINITY : half_width * half_width / product;
  if (number > 10) return {number, "geometric shadow"};
  // Exactly 10 and exactly 0.1 both count as Fresnel.
  if (number >= 0.1) return {number, "Fresnel"};
  return {number, "Fraunhofer"};
}

}  // namespace explore
