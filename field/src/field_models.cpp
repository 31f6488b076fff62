/*
 * Computes the screen's field in doubles under each model and judges which regime of diffraction a
 * barrier falls in. The near models share one path: WaveSumsOf adds the open cells' sines and
 * cosines at each point from a table of terms, and the intensity or the instant field at some
 * phase follows from those two sums alone. The far models instead work from the open cells'
 * centre, with a phase linear in each cell's offset from it. ModelField chooses between these
 * paths, and reads the unweighted instant values from the state rather than computing them.
 */
#include "field/field_models.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "field/wave_geometry.h"

namespace field {

namespace {

// dx and dy lie from 1 + 1 - 40 to 100 + 20 - 40; a term depends on |dx|
// and |dy| alone, so one table of 81 x 81 holds every one.
constexpr int kLargestOffset = state::kScreenSize + state::kApertureSize + kCellOffset;
// The most negative offset, -38, is smaller in size than 80, so the indices 0 to 80 serve both
// signs.
constexpr int kMagnitudes = kLargestOffset + 1;

// The barrier's centre, between cells 10 and 11 of each axis.
constexpr double kBarrierCentre = (state::kApertureSize + 1) / 2.0;

// Takes magnitudes, not signed offsets: a negative dx or dy would index outside its row or the
// table. Rows go by dx, so (1, 2) is entry 83.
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
  switch (model) {
    case FieldModel::kInstant:
      return "instant";
    case FieldModel::kIntensity:
      return "intensity";
    case FieldModel::kFraunhofer:
      return "fraunhofer";
    case FieldModel::kFraunhoferSquares:
      return "fraunhofer-squares";
  }
  return "instant";
}

// Compares with ModelName instead of keeping a second list of spellings, so a new model is found
// here once it has a name there and a place in kEveryModel. The match is exact, case included.
std::optional<FieldModel> ModelNamed(std::string_view name) {
  for (const FieldModel model : kEveryModel) {
    if (name == ModelName(model)) return model;
  }
  return std::nullopt;
}

std::string_view ModelDescription(FieldModel model) {
  switch (model) {
    case FieldModel::kInstant:
      return "instant: the square of the waves' sum at one moment, (Σ sin kr)² (the program's "
             "own values, reproducible to the bit); its bright and dark regions move with a "
             "quarter-wavelength change of D";
    case FieldModel::kIntensity:
      return "intensity: |Σ exp(ikr)|², normalised so that n waves in step give n²: twice the "
             "time average of the instant model, what a detector integrating over many periods "
             "records, up to that factor";
    case FieldModel::kFraunhofer:
      return "fraunhofer: the far field of the same point sources, the intensity model's limit "
             "as D grows, expanded about the open cells' centre (their array factor)";
    case FieldModel::kFraunhoferSquares:
      return "fraunhofer-squares: the far field of the open cells taken as uniformly lit unit "
             "squares, the array factor times each square's sinc² envelope (the formula of a "
             "continuous slit or hole)";
  }
  return "";
}

bool IsTimeAveraged(FieldModel model) {
  return model != FieldModel::kInstant;
}

bool IsFarField(FieldModel model) {
  return model == FieldModel::kFraunhofer || model == FieldModel::kFraunhoferSquares;
}

std::string_view WeightsName(Weights weights) {
  return weights == Weights::kHuygens ? "huygens" : "none";
}

// These spellings are written out apart from those in WeightsName, so the two functions must be
// changed together for a name to be read back as the weights it came from.
std::optional<Weights> WeightsNamed(std::string_view name) {
  if (name == "none") return Weights::kNone;
  if (name == "huygens") return Weights::kHuygens;
  return std::nullopt;
}

std::string_view WeightsDescription(Weights weights) {
  if (weights == Weights::kHuygens) {
    return "huygens: each cell's wave times (D/r)(1 + D/r)/2, its 1/r fall-off and the "
           "obliquity factor (1 + cos θ)/2, 1 on the axis at distance D";
  }
  return "none: every cell's wave of amplitude 1, the program's model (no 1/r fall-off, no "
         "obliquity factor)";
}

// As r is at least |D|, the cosine lies between 0 and 1, and so does the weight. For D = 3 and r =
// 5 it is 0.6 * 1.6 / 2 = 0.48. r is 0 only when D and both offsets are 0; the weight is then 1,
// where the division would give NaN.
double HuygensWeight(double distance, double r) {
  if (r == 0) return 1;
  const double cosine = std::abs(distance) / r;
  return cosine * (1 + cosine) / 2;
}

// The values are appended without an index, so the grid's iteration order has to be the order of
// PointIndex for callers that look points up by it.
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
    // The part runs from -0.5 to 0.5, so half a period is met from both sides: 0.45 rounds to 2
    // quarters and -0.45 to -2. Either way both signs flip.
    case 2:
    case -2:
      return {-near.sine, -near.cosine};
    default:
      return near;
  }
}

// Computes each sine and cosine once per pair of magnitudes, 6561 in all, where a full barrier
// would need 400 terms at each of 10000 points. A wavelength of 0 makes the periods infinite or
// NaN and so every table entry NaN; the sums then are NaN with an open cell, but stay 0 with none,
// as no entry is read.
WaveSums WaveSumsOf(const state::ApertureGrid& barrier, double wavelength, double distance,
                    Weights weights) {
  std::vector<SineCosine> terms(static_cast<std::size_t>(kMagnitudes * kMagnitudes));
  for (int dx = 0; dx < kMagnitudes; ++dx) {
    for (int dy = 0; dy < kMagnitudes; ++dy) {
      const double r = std::sqrt(distance * distance + dx * dx + dy * dy);
      const double periods = r / wavelength;
      SineCosine term = SineCosineOfPeriods(periods);
      // Weighting the table leaves the summing loop the same for both choices. Sine and cosine
      // take the same factor, so the wave's amplitude changes but not its phase.
      if (weights == Weights::kHuygens) {
        const double weight = HuygensWeight(distance, r);
        term = {term.sine * weight, term.cosine * weight};
      }
      terms[TermIndex(dx, dy)] = term;
    }
  }
  // The two lists grow together: entry c of both is one open cell. Their order is the order of
  // addition below, on which the last bits of the sums depend.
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

// S² + C² is the squared length of the sum of the waves, so it doesn't depend on the moment
// chosen. The result is as long as the sines, whatever points they stand for; the cosines must be
// at least as long.
std::vector<double> IntensityField(const WaveSums& sums) {
  std::vector<double> field(sums.sines.size());
  for (std::size_t k = 0; k < field.size(); ++k) {
    field[k] = sums.sines[k] * sums.sines[k] + sums.cosines[k] * sums.cosines[k];
  }
  return field;
}

std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance, Weights weights) {
  return IntensityField(WaveSumsOf(barrier, wavelength, distance, weights));
}

// The phase is in periods. At 0 the field is S², at 0.25 it is C², and half a period later the sum
// only changes sign, so the square is the same again.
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

// The mean offset of the open cells from the barrier's centre: cells (10, 10) and (11, 10) give u
// = 0 and v = -0.5. With no open cell the early return avoids dividing 0 by 0.
OpenCentre OpenCellsCentre(const state::ApertureGrid& barrier) {
  double u = 0;
  double v = 0;
  int cells = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) != 1) continue;
      u += a - kBarrierCentre;
      v += b - kBarrierCentre;
      ++cells;
    }
  }
  if (cells == 0) return {};
  return {u / cells, v / cells};
}

FarPoint FarPointOf(const OpenCentre& centre, double distance, int i, int j) {
  // dx = i + a - 40 = (x + u_c) + (u - u_c): the point from the centre's
  // foot plus the cell from the centre.
  const double x = FromAxis(i) + centre.u;
  const double y = FromAxis(j) + centre.v;
  return {x, y, std::sqrt(distance * distance + x * x + y * y)};
}

namespace {

// sin t / t, 1 at 0.
double Sinc(double t) {
  return t == 0 ? 1 : std::sin(t) / t;
}

// The array factor about the open cells' centre, and the point it is at.
struct ArrayFactor {
  double value;
  FarPoint point;
};

// Expands the path from each cell about the open centre to first order: r is about reach + (x u +
// y v) / reach. The common reach is left out, as it turns all the waves alike and drops out of the
// squared sum. Two cells at u = -0.5 and 0.5 with wavelength 1 and x / reach = 0.5 get -0.25 and
// 0.25 periods: the sines cancel, the cosines are 0, and the point is dark.
ArrayFactor ArrayFactorAt(const state::ApertureGrid& barrier, double wavelength, double distance,
                          int i, int j) {
  const OpenCentre centre = OpenCellsCentre(barrier);
  const FarPoint point = FarPointOf(centre, distance, i, j);
  double sine_sum = 0;
  double cosine_sum = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) != 1) continue;
      const double u = a - kBarrierCentre - centre.u;
      const double v = b - kBarrierCentre - centre.v;
      const SineCosine term =
          SineCosineOfPeriods((point.x * u + point.y * v) / (wavelength * point.reach));
      sine_sum += term.sine;
      cosine_sum += term.cosine;
    }
  }
  return {sine_sum * sine_sum + cosine_sum * cosine_sum, point};
}

// Squared because it multiplies an intensity, not an amplitude. All cells share the weight at the
// centre's reach, whereas WaveSumsOf weighs each cell by its own r.
double FarWeight(Weights weights, double distance, const FarPoint& point) {
  if (weights == Weights::kNone) return 1;
  const double weight = HuygensWeight(distance, point.reach);
  return weight * weight;
}

}  // namespace

double FraunhoferIntensity(const state::ApertureGrid& barrier, double wavelength, double distance,
                           int i, int j, Weights weights) {
  const ArrayFactor factor = ArrayFactorAt(barrier, wavelength, distance, i, j);
  return factor.value * FarWeight(weights, distance, factor.point);
}

double FraunhoferSquaresIntensity(const state::ApertureGrid& barrier, double wavelength,
                                  double distance, int i, int j, Weights weights) {
  const ArrayFactor factor = ArrayFactorAt(barrier, wavelength, distance, i, j);
  // The sinc is the amplitude of one unit square along an axis, hence each enters twice in the
  // product. With wavelength 0.5 and a sine of 0.5 the argument is pi, and the envelope all but
  // vanishes there whatever the array factor.
  const double along_x = Sinc(std::numbers::pi * factor.point.SineX() / wavelength);
  const double along_y = Sinc(std::numbers::pi * factor.point.SineY() / wavelength);
  return factor.value * along_x * along_x * along_y * along_y *
         FarWeight(weights, distance, factor.point);
}

// Only kFraunhoferSquares gets the envelope; any other model passed in gets the bare array factor,
// so the caller has to sort out the near models first.
std::vector<double> FarField(const state::ApertureGrid& barrier, double wavelength, double distance,
                             FieldModel model, Weights weights) {
  std::vector<double> field(kScreenPoints);
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      field[PointIndex(i, j)] =
          model == FieldModel::kFraunhoferSquares
              ? FraunhoferSquaresIntensity(barrier, wavelength, distance, i, j, weights)
              : FraunhoferIntensity(barrier, wavelength, distance, i, j, weights);
    }
  }
  return field;
}

// The unweighted instant model shows what ScreenField holds now, while the others are computed
// afresh from the mask, wavelength and distance. They describe the same setup only if those three
// haven't changed since the field was stored.
std::vector<double> ModelField(const state::ProgramState& state, FieldModel model,
                               Weights weights) {
  const double wavelength = state.Wavelength.ToDouble();
  const double distance = state.ScreenDistance.ToDouble();
  switch (model) {
    case FieldModel::kInstant:
      if (weights == Weights::kNone) return InstantField(state);
      // Phase 0 leaves the square of the weighted sine sum, the counterpart of the stored instant
      // field.
      return InstantFieldAtPhase(WaveSumsOf(state.ApertureMask, wavelength, distance, weights), 0);
    case FieldModel::kIntensity:
      return IntensityField(state.ApertureMask, wavelength, distance, weights);
    case FieldModel::kFraunhofer:
    case FieldModel::kFraunhoferSquares:
      return FarField(state.ApertureMask, wavelength, distance, model, weights);
  }
  return InstantField(state);
}

// The largest reach of the open cells from their own centre along either axis, out to the cells'
// edges. One open cell gives 0.5; two cells 3 apart in a row give 1.5 + 0.5 = 2. The result is 0
// only with no open cell, which FresnelNumber relies on.
double OpenHalfWidth(const state::ApertureGrid& barrier) {
  const OpenCentre centre = OpenCellsCentre(barrier);
  double half_width = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      if (barrier(a, b) != 1) continue;
      // The cell's far edge: half a cell beyond its centre.
      const double u = std::abs(a - kBarrierCentre - centre.u) + 0.5;
      const double v = std::abs(b - kBarrierCentre - centre.v) + 0.5;
      half_width = std::max({half_width, u, v});
    }
  }
  return half_width;
}

// Half-width squared over wavelength times distance: 2 with wavelength 0.5 and distance 80 gives 4
// / 40 = 0.1. The signs of wavelength and distance don't matter. No open cell is tested first, so
// it gives 0 even where the product is 0; otherwise a zero product gives infinity, which lies
// above any finite edge in RegimeOf.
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
  // The lower edge is moved down and the upper one up, each by one part in 10^9, so the tolerance
  // widens the Fresnel band at both ends.
  if (fresnel_number < kFraunhoferBelow * (1 - kRounding)) return Regime::kFraunhofer;
  if (fresnel_number <= kGeometricAbove * (1 + kRounding)) return Regime::kFresnel;
  return Regime::kGeometricalOptics;
}

std::string_view RegimeName(Regime regime) {
  switch (regime) {
    case Regime::kFraunhofer:
      return "Fraunhofer";
    case Regime::kFresnel:
      return "Fresnel";
    case Regime::kGeometricalOptics:
      return "geometrical optics";
  }
  return "Fresnel";
}

}  // namespace field
