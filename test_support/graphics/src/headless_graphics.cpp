/*
 * Resets the graphics library and selects the headless display before detection, then initialises
 * with the driver and mode left by DetectGraph.
 */
#include "test_support/headless_graphics.h"

#include <cstdint>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"

namespace test_support {

void StartHeadlessGraphics(const std::string& driver_directory) {
  platform::ResetGraphics();
  platform::UseHeadlessDisplay();
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, driver_directory);
}

}  // namespace test_support
