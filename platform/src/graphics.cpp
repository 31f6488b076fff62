// Placeholder until the graphics library lands.
#include "platform/display.h"
#include "platform/graphics.h"

namespace platform {

void PresentScreen() {}
void PrepareConsoleText() {}
void UseHeadlessDisplay() {}

}  // namespace platform
