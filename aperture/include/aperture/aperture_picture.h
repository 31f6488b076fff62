// Where the barrier is drawn: its cells in a frame left of the screen's
// picture. The editor draws the cells, the program the frame around them.
#pragma once

#include "state/program_state.h"

namespace aperture {

// Cell (a, b) has its top-left corner at (kCellOriginX + kCellPitch * a,
// kCellOriginY + kCellPitch * b) and is kCellPitch + 1 pixels wide, sharing
// its border lines with its neighbours.
inline constexpr int kCellPitch = 5;
inline constexpr int kCellOriginX = 150;
inline constexpr int kCellOriginY = 100;

// The frame is the outline of all the cells: (155,105)-(255,205).
inline constexpr int kFrameLeft = kCellOriginX + kCellPitch;
inline constexpr int kFrameTop = kCellOriginY + kCellPitch;
inline constexpr int kFrameRight = kCellOriginX + kCellPitch * (state::kApertureSize + 1);
inline constexpr int kFrameBottom = kCellOriginY + kCellPitch * (state::kApertureSize + 1);

}  // namespace aperture
