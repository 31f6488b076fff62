// The field seen from the side: in the plane through one row of screen
// points, from the barrier (z = 0) to the screen (z = D), by the wave sum of
// the models (each open cell's sin kr and cos kr, r from the cell to the
// point at depth z). At z = D a row of it is that row of WaveSumsOf.
#pragma once

#include <vector>

#include "field/field_models.h"
#include "state/program_state.h"

namespace field {

// The screen row nearest the optical axis (which lies at 29.5): the plane
// the side view shows by default, facing barrier row 10.
inline constexpr int kSideViewRow = 30;

// Depth k from 1 to `depths` is z = D k / depths, so the last depth is the
// screen; depth 0 (the barrier itself) is left out. Point (i, k) is at
// (k - 1) * 100 + (i - 1).
struct SideView {
  int depths = 0;
  WaveSums sums;
};
constexpr std::size_t SideIndex(int i, int depth) {
  return static_cast<std::size_t>((depth - 1) * state::kScreenSize + (i - 1));
}

// The sums in the plane through screen row `row`. NaN sums for a wavelength
// of 0 with an open cell, as WaveSumsOf.
SideView SideViewOf(const state::ApertureGrid& barrier, double wavelength, double distance, int row,
                    int depths);

// How many depths show a wavelength's crests: about six a wavelength over
// D, from 24 to 160 (a row more costs one screen row of sums).
int SideViewDepths(double wavelength, double distance);

// The wave itself a time t later, phase = t / period: the sum of
// sin(kr - 2 pi phase), = S cos p - C sin p; its square is the instant model
// at that phase (InstantFieldAtPhase).
std::vector<double> WaveAtPhase(const WaveSums& sums, double phase);

}  // namespace field
