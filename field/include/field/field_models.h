// The models of what the screen shows, and the Fresnel number of a barrier.
// The instant model is ScreenField itself: the square of the waves' sum at
// one moment, the program's own values, reproducible to the bit. The
// intensity model is |sum of exp(ikr)|^2, normalised so that n waves in step
// give n^2: twice the time average of the instant model, what a detector
// integrating over many periods records (up to that factor). The two far
// fields are the intensity's limit far from the open cells. All are here,
// below every front end, so that the renderer, its figures and the page
// compute and name them alike.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "field/wave_geometry.h"
#include "state/program_state.h"

namespace field {

enum class FieldModel {
  kInstant,            // ScreenField: (sum of sin kr)^2, at the program's moment
  kIntensity,          // (sum of sin kr)^2 + (sum of cos kr)^2, twice the time average
  kFraunhofer,         // the far field of the same point sources (FraunhoferIntensity)
  kFraunhoferSquares,  // the far field of the open cells as lit unit squares
};
inline constexpr FieldModel kEveryModel[] = {FieldModel::kInstant, FieldModel::kIntensity,
                                             FieldModel::kFraunhofer,
                                             FieldModel::kFraunhoferSquares};

// "instant", "intensity", "fraunhofer" or "fraunhofer-squares", as the
// command line and the page name them.
std::string_view ModelName(FieldModel model);
std::optional<FieldModel> ModelNamed(std::string_view name);
// One line saying what the model is, for help texts and figure subtitles.
std::string_view ModelDescription(FieldModel model);
// Whether the model is a time-averaged quantity (every model but instant).
bool IsTimeAveraged(FieldModel model);
// Whether the model is one of the two far fields.
bool IsFarField(FieldModel model);

// The weights of each cell's wave. kNone is the program's model: every
// wave of amplitude 1. kHuygens multiplies cell c's wave by HuygensWeight(D,
// r_c): the 1/r fall-off of its amplitude and the obliquity factor
// (1 + cos theta)/2, normalised to 1 on the axis at distance D.
enum class Weights { kNone, kHuygens };
std::string_view WeightsName(Weights weights);  // "none", "huygens"
std::optional<Weights> WeightsNamed(std::string_view name);
// One line saying what the weights are, for help texts and figure notes.
std::string_view WeightsDescription(Weights weights);
// (D/r)(1 + D/r)/2 with |D|, cos theta = |D|/r; 1 where r is 0.
double HuygensWeight(double distance, double r);

// The values of a grid, (i, j) at (i - 1) * 100 + (j - 1): the layout of
// every double field below.
inline constexpr std::size_t kScreenPoints =
    static_cast<std::size_t>(state::kScreenSize) * state::kScreenSize;
constexpr std::size_t PointIndex(int i, int j) {
  return static_cast<std::size_t>((i - 1) * state::kScreenSize + (j - 1));
}

// The instant model as doubles: ScreenField exactly, each Real6 value widened.
std::vector<double> InstantField(const state::ProgramState& state);

// Any model of the state's barrier, wavelength and distance, with the
// weights. The instant model without weights is InstantField (the state's
// ScreenField, which must be computed); with weights it is the weighted sum
// of sin kr squared, in doubles.
std::vector<double> ModelField(const state::ProgramState& state, FieldModel model,
                               Weights weights = Weights::kNone);

// The two sums over the open cells at every point, with the terms of the
// program's wave sum: the phase k r, k = 2 pi / lambda, r = sqrt(D^2 + dx^2 +
// dy^2), dx = i + a - 40, dy = j + b - 40. Computed in doubles with a sine and
// cosine of the project's own (basic operations only, so every platform and
// the page get the same bits). A wavelength of 0 with an open cell, where the
// program stops, gives NaN sums.
// With Huygens weights each term is multiplied by its cell's weight.
struct WaveSums {
  std::vector<double> sines;    // sum of sin kr, per point
  std::vector<double> cosines;  // sum of cos kr
};
WaveSums WaveSumsOf(const state::ApertureGrid& barrier, double wavelength, double distance,
                    Weights weights = Weights::kNone);

// S^2 + C^2 = |sum of exp(ikr)|^2 at every point: twice the average over a
// period of the square of the waves the instant model adds; from 0 to n^2
// like ScreenField (n waves in step give n^2). Without weights it leaves out
// the 1/r fall-off and the obliquity factor of a physical screen.
std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance, Weights weights = Weights::kNone);
std::vector<double> IntensityField(const WaveSums& sums);

// The instant model a time t later, phase = t / period (0 to 1): the sum of
// sin(kr - 2 pi phase), squared, that is (S cos p - C sin p)^2. In doubles;
// callers that want the program's moment exactly use InstantField.
std::vector<double> InstantFieldAtPhase(const WaveSums& sums, double phase);

// The centre (centroid) of the open cells, from the barrier's centre in
// cells: u = a - 10.5, v = b - 10.5 averaged over them (0, 0 with none).
// The screen point facing it (the program's geometry puts cell a in front of
// point 40 - a) is at x = -u, y = -v from the optical axis.
struct OpenCentre {
  double u = 0;
  double v = 0;
};
OpenCentre OpenCellsCentre(const state::ApertureGrid& barrier);

// Screen point i's place from the optical axis, x = i - 29.5 (y likewise).
constexpr double FromAxis(int point) {
  return point - kOpticalAxisPoint;
}

// Screen point (i, j) as the far field sees it: X, Y from the point facing
// the open cells' centre, R the distance from that centre, and the
// direction's sines X / R and Y / R.
struct FarPoint {
  double x = 0;
  double y = 0;
  double reach = 0;
  double SineX() const { return reach > 0 ? x / reach : 0; }
  double SineY() const { return reach > 0 ? y / reach : 0; }
};
FarPoint FarPointOf(const OpenCentre& centre, double distance, int i, int j);

// The far field (Fraunhofer) of the same open cells at screen point (i, j),
// expanded about the open cells' centre: the array factor |sum over the
// cells of exp(2 pi i (X U + Y V) / (lambda R))|^2, U, V a cell's place from
// that centre and X, Y, R the point's (FarPointOf): the path r =
// sqrt(D^2 + (X + U)^2 + (Y + V)^2) to first order in U and V. The far field
// of the model's point sources; from 0 to n^2, times HuygensWeight(D, R)^2
// with Huygens weights.
double FraunhoferIntensity(const state::ApertureGrid& barrier, double wavelength, double distance,
                           int i, int j, Weights weights = Weights::kNone);
// The far field of the open cells taken as uniformly lit unit squares: the
// array factor times each square's envelope sinc^2(pi X/(lambda R))
// sinc^2(pi Y/(lambda R)), sinc t = sin t / t. For slits and holes the
// formula of a continuous opening (a slit of w cells: w^2 sinc^2(pi w X /
// (lambda R))), n^2 where X and Y are 0.
double FraunhoferSquaresIntensity(const state::ApertureGrid& barrier, double wavelength,
                                  double distance, int i, int j, Weights weights = Weights::kNone);
// Either far field at every point.
std::vector<double> FarField(const state::ApertureGrid& barrier, double wavelength, double distance,
                             FieldModel model, Weights weights = Weights::kNone);

// sin and cos of 2 pi x (x in periods) from basic double operations alone,
// within a few units in the last place; NaN for a non-finite x.
struct SineCosine {
  double sine;
  double cosine;
};
SineCosine SineCosineOfPeriods(double periods);

// The Fresnel number of the open cells about their centre: N_F = a^2 /
// |lambda D|, a the largest distance, along x or y, from the open cells'
// centre to the far edge of an open cell (a centred 2 by 2 pinhole has a =
// 1; an opening off the barrier's centre has the same a as centred).
// Infinite for lambda D = 0 with an open cell; 0 with none.
double FresnelNumber(const state::ApertureGrid& barrier, double wavelength, double distance);
// The a above, in cells (0 with no open cell).
double OpenHalfWidth(const state::ApertureGrid& barrier);

// The regimes by the Fresnel number, by rule of thumb: Fraunhofer (far
// field) for N_F << 1, Fresnel for N_F ~ 1, geometrical optics for N_F >> 1;
// the program draws the lines at 0.1 and 10 (the Fresnel side taking the
// lines themselves, within a relative 1e-9 for the rounding of the numbers).
enum class Regime { kFraunhofer, kFresnel, kGeometricalOptics };
inline constexpr double kFraunhoferBelow = 0.1;
inline constexpr double kGeometricAbove = 10;
inline constexpr std::string_view kRegimeRule =
    "rules of thumb: Fraunhofer (far field) for N_F << 1, Fresnel for N_F ~ 1, geometrical optics "
    "for N_F >> 1; here below 0.1, from 0.1 to 10 and above 10";
Regime RegimeOf(double fresnel_number);
std::string_view RegimeName(Regime regime);  // "Fraunhofer", "Fresnel", "geometrical optics"

}  // namespace field
