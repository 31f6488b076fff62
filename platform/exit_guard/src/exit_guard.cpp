#include "platform/exit_guard/exit_guard.h"

#include <cstdlib>

#include "platform/exit_guard/give_back.h"
#include "signals.h"

namespace platform::exit_guard {

Guard::Guard() {
  // A way out that skips the destructors (exit() from anywhere) still gives
  // everything back.
  static const bool registered = std::atexit(GiveEverythingBack) == 0;
  (void)registered;
  InstallSignalHandlers();
}

Guard::~Guard() {
  RestoreSignalHandlers();
}

}  // namespace platform::exit_guard
