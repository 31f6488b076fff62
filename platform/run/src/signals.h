// The run's signal handlers (see run_guard.h for what each does).
#pragma once

namespace platform {

// Installs the handlers with SA_RESTART, keeping the ones found.
void InstallRunSignalHandlers();
// Puts back the handlers found by InstallRunSignalHandlers.
void RestoreRunSignalHandlers();

}  // namespace platform
