// The intensity model: what a screen would record over a period, in doubles.
#pragma once

#include <vector>

#include "state/program_state.h"

namespace tools::figure {

// For each screen point (index (i - 1) * 100 + (j - 1)) the sum over the open
// cells of sin(k r) squared plus that of cos(k r) squared, k = 2 pi / lambda,
// r = sqrt(D^2 + dx^2 + dy^2) with the offsets of the classic sum (dx = i +
// a - 40, dy = j + b - 40). That is twice the time average of the square of
// the very waves the classic sum adds at one instant; its largest possible
// value is n^2 as well. Computed in double arithmetic: no stops of its own.
std::vector<double> IntensityField(const state::ApertureGrid& barrier, double wavelength,
                                   double distance);

}  // namespace tools::figure
