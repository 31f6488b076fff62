// Until the terminal display lands: no terminal shows the picture yet.
#include "platform/display.h"

namespace platform {

void RestoreTerminalDisplay() {}
void NoteTerminalResized() {}

}  // namespace platform
