// The desktop window that shows the graphics screen (SDL2).
#pragma once

#include <memory>

#include "kept_picture.h"
#include "platform/graphics/presenter.h"

namespace platform::window {

// True when SDL's video can be started: a desktop, or SDL's offscreen driver.
// Leaves it started for OpenWindow.
bool WindowSystemAvailable();
// Stops SDL's video again (after every window is closed).
void CloseWindowSystem();

// A window showing a screen of the given size, scaled by the largest whole
// factor that fits the desktop. It is the keyboard's key source while it
// lives. Nothing when the window cannot be made.
std::unique_ptr<graphics::Presenter> OpenWindow(int width, int height);

// The keeper's window: shows the kept picture at its place, writes one byte
// on shown_fd (and closes it) once it shows, and keeps it up until one of the
// keys of ClosesKeptPicture; PrtScr saves it as in the run. Ends the
// process when the display goes away. 0 when closed, 1 when no window could
// be opened.
int ShowUntilClosed(const KeptPicture& picture, int shown_fd);

}  // namespace platform::window
