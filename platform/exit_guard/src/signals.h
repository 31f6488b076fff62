// The guard's signal handlers (see exit_guard.h for what each does).
#pragma once

namespace platform::exit_guard {

// Installs the handlers with SA_RESTART, keeping the ones found.
void InstallSignalHandlers();
// Puts back the handlers found by InstallSignalHandlers.
void RestoreSignalHandlers();

}  // namespace platform::exit_guard
