#include "platform/run/run_guard.h"

#include <cstdlib>

#include "signals.h"

namespace platform {

RunGuard::RunGuard() {
  // A way out that skips the destructors (exit() from anywhere) still gives
  // the terminal back.
  static const bool registered = std::atexit(GiveEverythingBack) == 0;
  (void)registered;
  InstallRunSignalHandlers();
}

RunGuard::~RunGuard() {
  RestoreRunSignalHandlers();
}

}  // namespace platform
