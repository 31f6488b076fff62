// The parts of the screen that belong to the driver: the barrier frame with
// the three labels, and the end label. The batch renderer draws them too.
#pragma once

namespace app {

// In white: the frame (155,105)-(255,205), the legend, both captions.
void DrawFrameAndLabels();
// "klawisz k - koniec" at (20, 350) in the current colour.
void DrawEndLabel();

}  // namespace app
