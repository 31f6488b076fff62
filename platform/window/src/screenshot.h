// PrtScr's picture files: diffraction-YYYYMMDD-HHMMSS.png, a name of its own
// for every picture, also when several windows save within one second.
#pragma once

#include <string>

#include "platform/framebuffer/framebuffer.h"

namespace platform::window {

// Saves the screen in `directory` ("" for the current one, else ending in
// "/") as diffraction-YYYYMMDD-HHMMSS.png, or with -2, -3, ... before the
// extension when that name is taken. `name` gets the name chosen (without
// the directory). Returns 0 or an errno value.
int SaveScreenshotFile(const std::string& directory, const Framebuffer& framebuffer,
                       const Palette& palette, std::string& name);

}  // namespace platform::window
