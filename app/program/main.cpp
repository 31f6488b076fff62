// diffraction: the simulator's program. It takes no arguments, and of the
// environment reads only the display's settings (DIFFRACTION_DISPLAY,
// DIFFRACTION_TERMINAL_GRAPHICS; see the README) besides what the displays
// themselves need; DriverPath is fixed when the program is built, and an
// installed program looks beside its own executable first.
#include "platform/files/standard_descriptors.h"
#include "platform/framebuffer/driver_location.h"
#include "program.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FROM_PROGRAM)
#error "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FROM_PROGRAM must locate the driver file"
#endif

int main() {
  // Before the window's connection or any file could take a closed one's number.
  platform::HoldStandardDescriptors();
  return app::RunProgram(
      platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH));
}
