// The graphics library started without a display, to draw here the screen a
// program under test shows elsewhere.
#pragma once

#include <string>

namespace test_support {

// Forgets any earlier start, picks the headless display and starts graphics
// with the driver file from `driver_directory`.
void StartHeadlessGraphics(const std::string& driver_directory);

}  // namespace test_support
