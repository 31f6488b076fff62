// The program-wide state of one run: zeroed before the first phase, alive for
// the whole run. Five values pass between phases (Wavelength, ScreenDistance,
// ApertureMask, OpenCellCount, ScreenField); the rest are work variables of
// the phases that draw and read keys, each set before it is read. The field
// phase is handed only what it reads and writes (the aperture and the two
// numbers, ScreenField): its counters and its r and s are its own.
#pragma once

#include <cstdint>

#include "platform/real6/real6.h"
#include "state/grid.h"

namespace state {

inline constexpr int kApertureSize = 20;  // cells per side of the aperture
inline constexpr int kScreenSize = 100;   // points per side of the observation screen

// 1 = open, 0 = opaque, indexed (a, b): aperture column, aperture row.
using ApertureGrid = Grid<std::int16_t, kApertureSize, kApertureSize>;
// Squared wave sums, indexed (i, j): screen column, screen row.
using FieldGrid = Grid<platform::Real6, kScreenSize, kScreenSize>;

// The grids first, then the key, the reals and the whole numbers; the
// letters are the names the formulas of the wave sum use.
struct ProgramState {
  ApertureGrid ApertureMask;
  FieldGrid ScreenField;
  std::uint8_t LastKey = 0;         // the key just read
  platform::Real6 Wavelength;       // lambda
  platform::Real6 ScreenDistance;   // D
  std::int16_t ScreenColumn = 0;    // i
  std::int16_t ApertureColumn = 0;  // a
  std::int16_t ScreenRow = 0;       // j
  std::int16_t ApertureRow = 0;     // b
  std::int16_t GraphDriver = 0;
  std::int16_t GraphMode = 0;
  std::int16_t PixelX = 0;
  std::int16_t PixelY = 0;
  std::int16_t OpenCellCount = 0;
  std::int16_t IntensityLevel = 0;
};

}  // namespace state
