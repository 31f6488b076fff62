// The desktop window (SDL2) as a display of the graphics screen.
#pragma once

namespace platform {

// Adds the window to the displays the graphics library detects, before any
// added later: a window system SDL can start (a desktop, or SDL's offscreen
// driver when asked for by name).
void UseWindowDisplay();

}  // namespace platform
