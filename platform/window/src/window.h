// The desktop window that shows the graphics screen (SDL2).
#pragma once

#include <memory>

#include "platform/presenter.h"

namespace platform::graphics {

// True when SDL's video can be started: a desktop, or SDL's offscreen driver.
// Leaves it started for OpenWindow.
bool WindowSystemAvailable();
// Stops SDL's video again (after every window is closed).
void CloseWindowSystem();

// A window showing a screen of the given size, scaled by the largest whole
// factor that fits the desktop. It is the keyboard's key source while it
// lives. Nothing when the window cannot be made.
std::unique_ptr<Presenter> OpenWindow(int width, int height);

}  // namespace platform::graphics
