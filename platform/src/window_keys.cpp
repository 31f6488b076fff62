// Placeholder until the window's key table lands.
#include "window_keys.h"

namespace platform {

void TranslateWindowEvent(const SDL_Event&) {}

}  // namespace platform
