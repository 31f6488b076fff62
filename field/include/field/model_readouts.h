// What a figure or the page says beside a model: where the cell model stops
// standing for a real opening (its warnings), and what can be read from a
// barrier of slits (their number, width and spacing, the fringe spacing they
// predict and the angles of their orders). Values in, values and plain texts
// out, so that the renderer's figures and the page say the same.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "field/field_models.h"
#include "state/program_state.h"

namespace field {

// The warnings for a model of this barrier, wavelength and distance, one
// line each (none where the model stands for what it draws):
// - the instant model's wavefronts closer than two screen points somewhere
//   (lambda < 4 sin theta, sin theta a wave's slope across the screen), where
//   its bands are the screen's sampling (moire), not the waves; with the
//   region;
// - a wavelength below 2 cells with two open cells or more, where the
//   lattice of point sources no longer stands for a continuous opening
//   (grating lobes); not for fraunhofer-squares, which is that opening.
enum class WarningKind { kUndersampled, kPointLattice };
struct ModelWarning {
  WarningKind kind;
  std::string text;  // one line, "Warning: ..."
};
std::vector<ModelWarning> ModelWarnings(const state::ApertureGrid& barrier, double wavelength,
                                        double distance, FieldModel model);
// A kind of warning without the numbers of one run, for a sheet of runs.
std::string_view WarningGist(WarningKind kind);

// The warnings of a sheet of runs in the same model: one line per kind,
// naming the panels it is for ("every panel" when it is for all), e.g.
// "Warning (λ 1, λ 1.5): λ is below 2 cells, ...".
struct SheetPanel {
  std::string caption;
  state::ApertureGrid barrier;
  double wavelength = 0;
  double distance = 0;
};
std::vector<std::string> SheetWarnings(const std::vector<SheetPanel>& panels, FieldModel model);

// The screen points where the instant model's wavefronts are closer than two
// points, (i, j) at PointIndex: some open cell's wave has |dx| / r or
// |dy| / r above |lambda| / 4 there.
std::vector<bool> UndersampledPoints(const state::ApertureGrid& barrier, double wavelength,
                                     double distance);

// Open cells forming slits: rectangles of equal width and height side by
// side, all along one axis, at equal spacing. Vertical slits are taller
// than wide and stand side by side along x (their fringes run along a
// row); horizontal ones are the same turned.
struct Slits {
  bool vertical = true;
  int count = 0;
  int width = 0;       // across the slit, in cells
  int length = 0;      // along it
  double spacing = 0;  // d, centre to centre (0 for one slit)
};
std::optional<Slits> SlitsOf(const state::ApertureGrid& barrier);

// The slits in words with the fringe spacing lambda D / d they predict on
// the screen near the axis (a single slit: its central fringe's half-width
// lambda D / w), for the figure's note and the page.
std::string SlitReadout(const Slits& slits, double wavelength, double distance);

// The sines of the angles of the orders d sin theta = m lambda (m = 0, +-1,
// ...) within (-1, 1), and of the single slit's minima w sin theta =
// m lambda (m != 0); none for a spacing of 0 or a wavelength of 0.
std::vector<double> OrderSines(double spacing, double wavelength);
std::vector<double> SlitMinimumSines(int width, double wavelength);

// Where a direction sin theta meets the screen along a line through the
// point facing the open cells' centre, at `across` cells from it on the
// other axis: X = s sqrt(D^2 + across^2) / sqrt(1 - s^2), from that point.
double PlaceOfSine(double sine, double distance, double across);

}  // namespace field
