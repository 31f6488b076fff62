// The desktop window (SDL2) as a display of the graphics screen.
#pragma once

namespace platform {

// Adds the window to the displays the graphics library detects, before any
// added later: a window system SDL can start (a desktop, or SDL's offscreen
// driver when asked for by name). The window's keys come with it: while it
// is open it is one of the keyboard's key sources, since it takes its events
// (expose, close) only when its keys are read. It shows the whole screen, so
// it needs no drawn area; the console writes to standard output.
void UseWindowDisplay();

}  // namespace platform
