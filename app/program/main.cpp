// diffraction: the simulator's program. It takes no arguments and reads no
// environment; DriverPath is fixed when the program is built, and an installed
// program looks beside its own executable first.
#include "platform/framebuffer/driver_location.h"
#include "platform/framebuffer/standard_descriptors.h"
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
