// Turns the window's keyboard events into PC keys on the keyboard queue.
#pragma once

#include <SDL.h>

namespace platform {

// Called by the window for every event it receives; pushes the keys that the
// event stands for (and raises the break flag for Ctrl-Break).
void TranslateWindowEvent(const SDL_Event& event);

// True for what closes the kept picture's window: the close button, Escape,
// Enter or the keypad's Enter, and Q or K with or without Shift, Ctrl or Alt.
bool ClosesKeptPicture(const SDL_Event& event);

}  // namespace platform
