#include "aperture/edit_aperture.h"

#include <cstdint>

#include "aperture/aperture_picture.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"

namespace aperture {

namespace {

constexpr std::uint8_t kSpace = 32;  // the only key that opens a cell

// The top-left corner of cell (a, b); the cell is 6 pixels wide, sharing its
// border lines with its neighbours.
void PlaceCell(state::ProgramState& state) {
  state.PixelX = static_cast<std::int16_t>(kCellPitch * state.ApertureColumn + kCellOriginX);
  state.PixelY = static_cast<std::int16_t>(kCellPitch * state.ApertureRow + kCellOriginY);
}

}  // namespace

void EditAperture(state::ProgramState& state) {
  for (state.ApertureColumn = 1; state.ApertureColumn <= state::kApertureSize;
       ++state.ApertureColumn) {
    for (state.ApertureRow = 1; state.ApertureRow <= state::kApertureSize; ++state.ApertureRow) {
      // KeyPressed waits a little on the key sources itself, so this loop
      // does not spin a core; the keyboard shows the screen before it waits.
      while (!platform::KeyPressed()) {
      }
      state.LastKey = platform::ReadKey();
      std::int16_t& cell = state.ApertureMask(state.ApertureColumn, state.ApertureRow);
      cell = 0;
      if (state.LastKey == kSpace) {
        cell = 1;
        ++state.OpenCellCount;
        PlaceCell(state);
        platform::Rectangle(state.PixelX, state.PixelY, state.PixelX + kCellPitch,
                            state.PixelY + kCellPitch);
      } else {
        PlaceCell(state);
        platform::Bar(state.PixelX, state.PixelY, state.PixelX + kCellPitch,
                      state.PixelY + kCellPitch);
      }
    }
  }
}

}  // namespace aperture
