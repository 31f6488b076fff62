// The display behind the graphics library, for the keyboard, the console,
// the program's end and the tools.
#pragma once

namespace platform {

// Shows the screen now if it changed since it was last shown. The keyboard
// calls it before every wait for a key; the program at the end of the run.
void PresentScreen();

// At the end of the run, whatever way it ended: a window's last frame goes
// on showing in a window of its own that outlives the process (the program
// diffraction-picture beside this one), at the same place and size, until
// the user closes it; the run's window closes with the process. Returns
// once that window shows, a second at most. Nothing for a display nobody
// sees, a window the user closed, or the terminal, whose picture stays anyway.
void KeepPictureShown();

// The console calls it before writing text, so that text written while a
// terminal shows the picture lands below the picture.
void PrepareConsoleText();

// For tests and the batch renderer: detection finds a display that shows
// nothing and has no keyboard.
void UseHeadlessDisplay();

// Gives a terminal that shows the picture back in its normal state (colours
// reset, cursor shown). Async-signal-safe: the crash and signal handlers call it.
void RestoreTerminalDisplay();

// The terminal changed its size (SIGWINCH). Async-signal-safe: sets a flag.
void NoteTerminalResized();

}  // namespace platform

namespace platform {

// The adapter a headless display pretends to be: the VGA (640 x 480) or, for
// tests of the smaller screen, the EGA (640 x 350).
enum class Adapter { kVga, kEga };
void UseHeadlessDisplay(Adapter adapter);

}  // namespace platform
