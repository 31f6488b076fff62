// The run's signal handlers (see run_guard.h for what each does).
#pragma once

namespace platform {

// The terminal's mode and its picture given back. Async-signal-safe: the
// handlers call it, and so does the run's exit hook.
void GiveEverythingBack();

// Installs the handlers with SA_RESTART, keeping the ones found.
void InstallRunSignalHandlers();
// Puts back the handlers found by InstallRunSignalHandlers.
void RestoreRunSignalHandlers();

}  // namespace platform
