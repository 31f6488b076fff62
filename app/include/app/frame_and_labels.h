// What a run draws besides the aperture's cells and the intensity pattern:
// the aperture's frame with the three labels, and the end label. The batch
// renderer draws them too.
#pragma once

#include "app/pattern_points.h"
#include "field/intensity_levels.h"
#include "platform/framebuffer/framebuffer.h"
#include "state/program_state.h"

namespace app {

// Where the end label's glyphs begin.
inline constexpr int kEndLabelX = 20;
inline constexpr int kEndLabelY = 350;

// Everything the program draws lies within x 0..501 and y 0..357: the
// pattern's blocks end at x 501, the end label's glyphs at y 357.
inline constexpr int kDrawnWidth = PointX(state::kScreenSize) + field::kBlockSide;
inline constexpr int kDrawnHeight = kEndLabelY + platform::kGlyphSize;
static_assert(kDrawnWidth == 502 && kDrawnHeight == 358);

// In white: the frame (155,105)-(255,205), the legend, both captions.
void DrawFrameAndLabels();
// "klawisz k - koniec" at (kEndLabelX, kEndLabelY) in the current colour.
void DrawEndLabel();

}  // namespace app
