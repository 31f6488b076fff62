// What the Explore view asks of the field module beyond the program's run:
// the time-averaged intensity, the --field table of either model, and the
// Fresnel number with its regime. One small face, so the view does not care
// where each lives.
#pragma once

#include <string>
#include <vector>

#include "state/program_state.h"

namespace explore {

enum class Model { kInstant, kIntensity };

// The intensity of every screen point, index (i - 1) * 100 + (j - 1), for a
// barrier, wavelength and distance, in doubles.
std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance);

// The bytes `diffraction-render --field` writes for a finished run and a model.
std::string FieldCsv(const state::ProgramState& state, Model model);

// The Fresnel number of the open cells and the regime it names, in words.
struct Regime {
  double fresnel_number = 0;
  std::string name;
};
Regime RegimeOf(const state::ApertureGrid& barrier, double wavelength, double distance);

}  // namespace explore
