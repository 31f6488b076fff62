// Hidden barriers for the page's puzzle: from a seed, one barrier of a set
// of kinds (slits, holes, gratings, shapes) with its sizes and place drawn
// from the seed, so that the same seed gives every student the same puzzle.
#pragma once

#include <cstdint>
#include <string>

#include "state/program_state.h"

namespace barriers {

struct Mystery {
  state::ApertureGrid barrier;
  std::string words;  // what it is, "a double slit: 2 cells wide, 7 apart"
};

// The same barrier for the same seed, on every platform.
Mystery MysteryOf(std::uint32_t seed);

// The wavelength and distance the puzzle is shown at, where slits, holes
// and gratings each show their own fringes.
inline constexpr const char* kMysteryWavelength = "2";
inline constexpr const char* kMysteryDistance = "25";

}  // namespace barriers
