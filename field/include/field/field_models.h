// The two models of what the screen shows, and the Fresnel number of a
// barrier. The instant model is ScreenField itself: the square of the waves'
// sum at one moment, the program's own exact values. The intensity model is
// its time average, what a detector integrating over many periods records.
// Both are here, below every front end, so that the renderer, its figures and
// the page compute and name them alike.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "state/program_state.h"

namespace field {

enum class FieldModel {
  kInstant,    // ScreenField: (sum of sin kr)^2, at the program's moment
  kIntensity,  // (sum of sin kr)^2 + (sum of cos kr)^2, the time average times 2
};

// "instant" or "intensity", as the command line and the page name them.
std::string_view ModelName(FieldModel model);
std::optional<FieldModel> ModelNamed(std::string_view name);
// One line saying what the model is, for help texts and figure subtitles.
std::string_view ModelDescription(FieldModel model);

// The values of a grid, (i, j) at (i - 1) * 100 + (j - 1): the layout of
// every double field below.
inline constexpr std::size_t kScreenPoints =
    static_cast<std::size_t>(state::kScreenSize) * state::kScreenSize;
constexpr std::size_t PointIndex(int i, int j) {
  return static_cast<std::size_t>((i - 1) * state::kScreenSize + (j - 1));
}

// The instant model as doubles: ScreenField exactly, each Real6 value widened.
std::vector<double> InstantField(const state::ProgramState& state);

// The two sums over the open cells at every point, with the terms of the
// program's wave sum: the phase k r, k = 2 pi / lambda, r = sqrt(D^2 + dx^2 +
// dy^2), dx = i + a - 40, dy = j + b - 40. Computed in doubles with a sine and
// cosine of the project's own (basic operations only, so every platform and
// the page get the same bits). A wavelength of 0 with an open cell, where the
// program stops, gives NaN sums.
struct WaveSums {
  std::vector<double> sines;    // sum of sin kr, per point
  std::vector<double> cosines;  // sum of cos kr
};
WaveSums WaveSumsOf(const state::ApertureGrid& barrier, double wavelength, double distance);

// S^2 + C^2 at every point: twice the average over a period of the square of
// the waves the instant model adds; from 0 to n^2 like ScreenField. It leaves
// out the 1/r fall-off and the obliquity factor of a physical screen.
std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance);
std::vector<double> IntensityField(const WaveSums& sums);

// The instant model a time t later, phase = t / period (0 to 1): the sum of
// sin(kr - 2 pi phase), squared, that is (S cos p - C sin p)^2. In doubles;
// callers that want the program's moment exactly use InstantField.
std::vector<double> InstantFieldAtPhase(const WaveSums& sums, double phase);

// The far field (Fraunhofer) of the same open cells at screen point (i, j):
// the array factor |sum over the cells of exp(2 pi i (x u + y v) / (lambda
// R))|^2, x = i - 29.5 and y = j - 29.5 the point from the optical axis, u =
// a - 10.5 and v = b - 10.5 the cell from the barrier's centre, R =
// sqrt(D^2 + x^2 + y^2): the path r = sqrt(D^2 + (x + u)^2 + (y + v)^2) to
// first order in u and v. The textbook pattern of these cells, with the
// models' weights (none); from 0 to n^2.
double FraunhoferIntensity(const state::ApertureGrid& barrier, double wavelength, double distance,
                           int i, int j);

// sin and cos of 2 pi x (x in periods) from basic double operations alone,
// within a few units in the last place; NaN for a non-finite x.
struct SineCosine {
  double sine;
  double cosine;
};
SineCosine SineCosineOfPeriods(double periods);

// The Fresnel number of the open cells' own extent: N_F = a^2 / |lambda D|,
// a half the longer side of the smallest rectangle of cells holding every
// open cell (a 2 by 2 pinhole has a = 1). Infinite for lambda D = 0 with an
// open cell; 0 with none.
double FresnelNumber(const state::ApertureGrid& barrier, double wavelength, double distance);
// Half the open cells' extent, in cells: the a above (0 with no open cell).
double OpenHalfWidth(const state::ApertureGrid& barrier);

// The regimes by the Fresnel number: Fraunhofer (far field) below 0.1,
// Fresnel from 0.1 to 10 (both ends included, within a relative 1e-9 for
// the rounding of the numbers), geometric shadow above 10.
enum class Regime { kFraunhofer, kFresnel, kGeometricShadow };
inline constexpr double kFraunhoferBelow = 0.1;
inline constexpr double kGeometricAbove = 10;
inline constexpr std::string_view kRegimeRule =
    "Fraunhofer below 0.1, Fresnel from 0.1 to 10 (both included), geometric shadow above 10";
Regime RegimeOf(double fresnel_number);
std::string_view RegimeName(Regime regime);  // "Fraunhofer", "Fresnel", "geometric shadow"

}  // namespace field
