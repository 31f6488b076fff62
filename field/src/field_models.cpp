#include "field/field_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "field/screen_points.h"

namespace field {

namespace {

// dx and dy lie from 1 + 1 - 40 to 100 + 20 - 40; a term depends on |dx|
// and |dy| alone, so one table of 81 x 81 holds every one.
constexpr int kLargestOffset = state::kScreenSize + state::kApertureSize + kCellOffset;
constexpr int kMagnitudes = kLargestOffset + 1;

constexpr std::size_t TermIndex(int dx, int dy) {
  return static_cast<std::size_t>(dx) * kMagnitudes + static_cast<std::size_t>(dy);
}

// sin and cos on [-pi/4, pi/4] by their Taylor series to y^15 and y^16:
// the first term left out is below 5e-17 there.
SineCosine SineCosineNearZero(double y) {
  const double y2 = y * y;
  // Horner's scheme, from the highest term down: s = y (1 - y2/(2*3) (1 - y2/(4*5) (...))).
  double s = 1;
  for (const double divisor :
       {14.0 * 15.0, 12.0 * 13.0, 10.0 * 11.0, 8.0 * 9.0, 6.0 * 7.0, 4.0 * 5.0, 2.0 * 3.0}) {
    s = 1 - y2 / divisor * s;
  }
  double c = 1;
  for (const double divisor : {15.0 * 16.0, 13.0 * 14.0, 11.0 * 12.0, 9.0 * 10.0, 7.0 * 8.0,
                               5.0 * 6.0, 3.0 * 4.0, 1.0 * 2.0}) {
    c = 1 - y2 / divisor * c;
  }
  return {y * s, c};
}

}  // namespace

std::string_view ModelName(FieldModel model) {
  return model == FieldModel::kInstant ? "instant" : "intensity";
}

std::optional<FieldModel> ModelNamed(std::string_view name) {
  if (name == "instant") return FieldModel::kInstant;
  if (name == "intensity") return FieldModel::kIntensity;
  return std::nullopt;
}

std::string_view ModelDescription(FieldModel model) {
  if (model == FieldModel::kInstant) {
    return "instant: the square of the waves' sum at one moment (the program's own exact "
           "values); its bright and dark regions move with a quarter-wavelength change of D";
  }
  return "intensity: the time average of the instant model, what a detector integrating over "
         "many periods records (without 1/r and obliquity weights)";
}

std::vector<double> InstantField(const state::ProgramState& state) {
  std::vector<double> values;
  values.reserve(kScreenPoints);
  for (const platform::Real6 value : state.ScreenField) values.push_back(value.ToDouble());
  return values;
}

SineCosine SineCosineOfPeriods(double periods) {
  // The whole periods go exactly (x - nearbyint(x) is exact in doubles), then
  // the quarter periods: what is left is within an eighth of a period of 0.
  if (!std::isfinite(periods)) return {NAN, NAN};
  const double part = periods - std::nearbyint(periods);
  const double quarters = std::nearbyint(4 * part);
  const double rest = part - quarters / 4;
  const SineCosine near = SineCosineNearZero(2 * std::numbers::pi * rest);
  switch (static_cast<int>(quarters)) {
    case 1:
      return {near.cosine, -near.sine};
    case -1:
      return {-near.cosine, near.sine};
    case 2:
    case -2:
      return {-near.sine, -near.cosine};
    default:
      return near;
  }
}

WaveSums WaveSumsOf(const state::ApertureGrid& barrier, double wavelength, double distance) {
  std::vector<SineCosine> terms(static_cast<std::size_t>(kMagnitudes * kMagnitudes));
  for (int dx = 0; dx < kMagnitudes; ++dx) {
    for (int dy = 0; dy < kMagnitudes; ++dy) {
      const double r = std::sqrt(distance * distance + dx * dx + dy * dy);
      const double periods = r / wavelength;
      terms[TermIndex(dx, dy)] = SineCosineOfPeriods(periods);
    }
  }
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
  WaveSums sums{std::vector<double>(kScreenPoints), std::vector<double>(kScreenPoints)};
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      double sine_sum = 0;
      double cosine_sum = 0;
      // The cells in the program's order, column by column.
      for (std::size_t c = 0; c < cells_a.size(); ++c) {
        const int dx = std::abs(Offset(i, cells_a[c]));
        const int dy = std::abs(Offset(j, cells_b[c]));
        const SineCosine& term = terms[TermIndex(dx, dy)];
        sine_sum += term.sine;
        cosine_sum += term.cosine;
      }
      sums.sines[PointIndex(i, j)] = sine_sum;
      sums.cosines[PointIndex(i, j)] = cosine_sum;
    }
  }
  return sums;
}

std::vector<double> IntensityField(const WaveSums& sums) {
  std::vector<double> field(sums.sines.size());
  for (std::size_t k = 0; k < field.size(); ++k) {
    field[k] = sums.sines[k] * sums.sines[k] + sums.cosines[k] * sums.cosines[k];
  }
  return field;
}

std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance) {
  return IntensityField(WaveSumsOf(barrier, wavelength, distance));
}

std::vector<double> InstantFieldAtPhase(const WaveSums& sums, double phase) {
  // sin(kr - p) = sin kr cos p - cos kr sin p, summed over the cells.
  const SineCosine shift = SineCosineOfPeriods(phase);
  std::vector<double> field(sums.sines.size());
  for (std::size_t k = 0; k < field.size(); ++k) {
    const double sum = sums.sines[k] * shift.cosine - sums.cosines[k] * shift.sine;
    field[k] = sum * sum;
  }
  return field;
}

double FraunhoferIntensity(const state::ApertureGrid& barrier, double wavelength, double distance,
                           int i, int j) {
  // The optical axis meets the screen between points 29 and 30.
  const double x = i - kOpticalAxisPoint;
  const double y = j - kOpticalAxisPoint;
  const double reach = std::sqrt(distance * distance + x * x + y * y);
  double sine_sum = 0;
  double cosine_sum = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) != 1) continue;
      const double u = a - (state::kApertureSize + 1) / 2.0;
      const double v = b - (state::kApertureSize + 1) / 2.0;
      const SineCosine term = SineCosineOfPeriods((x * u + y * v) / (wavelength * reach));
      sine_sum += term.sine;
      cosine_sum += term.cosine;
    }
  }
  return sine_sum * sine_sum + cosine_sum * cosine_sum;
}

double OpenHalfWidth(const state::ApertureGrid& barrier) {
  int first_a = state::kApertureSize + 1;
  int last_a = 0;
  int first_b = state::kApertureSize + 1;
  int last_b = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) != 1) continue;
      first_a = std::min(first_a, a);
      last_a = std::max(last_a, a);
      first_b = std::min(first_b, b);
      last_b = std::max(last_b, b);
    }
  }
  if (last_a == 0) return 0;
  return std::max(last_a - first_a + 1, last_b - first_b + 1) / 2.0;
}

double FresnelNumber(const state::ApertureGrid& barrier, double wavelength, double distance) {
  const double half_width = OpenHalfWidth(barrier);
  if (half_width == 0) return 0;
  const double product = std::abs(wavelength * distance);
  if (product == 0) return INFINITY;
  return half_width * half_width / product;
}

Regime RegimeOf(double fresnel_number) {
  // The edges belong to the Fresnel regime also where a typed 1.2 times 3
  // comes out a hair above 3.6.
  constexpr double kRounding = 1e-9;
  if (fresnel_number < kFraunhoferBelow * (1 - kRounding)) return Regime::kFraunhofer;
  if (fresnel_number <= kGeometricAbove * (1 + kRounding)) return Regime::kFresnel;
  return Regime::kGeometricShadow;
}

std::string_view RegimeName(Regime regime) {
  switch (regime) {
    case Regime::kFraunhofer:
      return "Fraunhofer";
    case Regime::kFresnel:
      return "Fresnel";
    case Regime::kGeometricShadow:
      return "geometric shadow";
  }
  return "Fresnel";
}

}  // namespace field
