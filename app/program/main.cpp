// diffraction: the simulator's program. It takes no arguments and reads no
// environment; DriverPath is fixed when the program is built.
#include "program.h"

#ifndef DIFFRACTION_DRIVER_PATH
#error "DIFFRACTION_DRIVER_PATH must name the directory of the graphics driver file"
#endif

int main() {
  return app::RunProgram(DIFFRACTION_DRIVER_PATH);
}
