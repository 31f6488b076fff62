// Turns the window's keyboard events into PC keys on the keyboard queue.
#pragma once

#include <SDL.h>

namespace platform {

// Called by the window for every event it receives; pushes the keys that the
// event stands for (and raises the break flag for Ctrl-Break).
void TranslateWindowEvent(const SDL_Event& event);

}  // namespace platform
