// The terminal of standard output as a display of the graphics screen, and
// what the run's guards and signal handlers need of it.
#pragma once

namespace platform {

// Adds the terminal to the displays the graphics library detects: a
// terminal that understands colour escapes on standard output. It shows the
// top-left area_width x area_height pixels of the screen, the part the
// program draws on.
void UseTerminalDisplay(int area_width, int area_height);

// Gives a terminal that shows the picture back in its normal state (colours
// reset, cursor shown). Async-signal-safe: the crash and signal handlers call it.
void RestoreTerminalDisplay();

// The terminal changed its size (SIGWINCH). Async-signal-safe: sets a flag.
void NoteTerminalResized();

}  // namespace platform
