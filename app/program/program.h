// The whole program: start-up, the run, the end of the run and every stop.
#pragma once

#include <string_view>

namespace app {

// Returns the exit status.
int RunProgram(std::string_view driver_path);

}  // namespace app
