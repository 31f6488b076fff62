// The PC keyboard: one queue of keys (scan code, character code) fed by the
// terminal and the window, read by KeyPressed and ReadKey.
#pragma once

#include <cstdint>

namespace platform {

// True while a key waits or a code is held back; never removes one. Where
// nothing is pending it may wait a few milliseconds on the key sources, so a
// polling loop does not spin a core.
bool KeyPressed();

// A held-back code first; otherwise waits for the next key and returns its
// character code. A key with character code 0 gives 0 and holds back its scan
// code; the Ctrl-Break key gives 3. Tests the break flag afterwards.
std::uint8_t ReadKey();

}  // namespace platform
