// The guard's own calls of what the ports registered (give_back.h).
#pragma once

namespace platform::exit_guard {

// Every take-again action, after a stop. Async-signal-safe.
void TakeEverythingAgain();
// Every resize action. Async-signal-safe.
void TellResized();

}  // namespace platform::exit_guard
