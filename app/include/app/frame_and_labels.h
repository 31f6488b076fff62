// What a run draws besides the barrier's cells and the picture: the
// barrier's frame with the three labels, and the end label. The batch
// renderer draws them too.
#pragma once

namespace app {

// Everything the program draws lies within x 0..501 and y 0..357: the
// picture's blocks end at x 501, the end label's glyphs at y 357.
inline constexpr int kDrawnWidth = 502;
inline constexpr int kDrawnHeight = 358;

// In white: the frame (155,105)-(255,205), the legend, both captions.
void DrawFrameAndLabels();
// "klawisz k - koniec" at (20, 350) in the current colour.
void DrawEndLabel();

}  // namespace app
