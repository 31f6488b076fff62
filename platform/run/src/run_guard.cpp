#include "platform/run/run_guard.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/console/keyboard.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_input.h"
#include "signals.h"

namespace platform {
RunGuard::RunGuard() {
  // A way out that skips the destructors (exit() from anywhere) still gives
  // the terminal back.
  static const bool registered = std::atexit(GiveEverythingBack) == 0;
  (void)registered;
  InstallRunSignalHandlers();
  TakeTerminal(STDIN_FILENO);
  input_ = std::make_unique<TerminalInput>(STDIN_FILENO);
  AttachKeySource(*input_);
}

RunGuard::~RunGuard() {
  DetachKeySource(*input_);
  input_.reset();
  ReleaseTerminal();
  RestoreTerminalDisplay();
  RestoreRunSignalHandlers();
}

}  // namespace platform
