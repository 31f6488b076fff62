// The keyboard: one queue of PC keys (scan code, character code) fed by the
// terminal, the window and the page, read by KeyPressed and ReadKey.
#pragma once

#include <cstdint>

namespace platform {

// True while a key waits or a code is held back; never removes one. Where
// nothing is pending it may wait a few milliseconds on the key sources, so a
// polling loop does not spin a core.
//
// When every attached source is used up (redirected input at its end and no
// window with a keyboard) nothing can ever arrive: the wait is then ended as
// if Ctrl-Break had been pressed, so the run stops with "^C" at the next
// ReadKey instead of hanging.
bool KeyPressed();

// A held-back code first; otherwise waits for the next key and returns its
// character code. A key with character code 0 gives 0 and holds back its scan
// code; the Ctrl-Break key gives 3. Tests the break flag afterwards.
std::uint8_t ReadKey();

// The break test made after every key read and console write: when Ctrl-Break
// was pressed, the flag is cleared, the keyboard emptied, "^C" and a line end
// written, and the run stops (ExitStop 255).
void TestBreak();

// Empties the queue, the held-back code and the break flag. For tests and
// fuzzers, which run many sessions in one process.
void ResetKeyboard();

}  // namespace platform
