// Placeholder until the graphics library lands.
#include "platform/display.h"
#include "platform/graphics.h"

namespace platform {

void PresentScreen() {}
void PrepareConsoleText() {}
void UseHeadlessDisplay() {}
void RestoreTerminalDisplay() {}
void NoteTerminalResized() {}

}  // namespace platform
