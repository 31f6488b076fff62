// The terminal of standard output as a display of the graphics screen, and
// what it gives back on every way out (registered with the exit guard).
#pragma once

namespace platform {

// Adds the terminal to the displays the graphics library detects: a
// terminal that understands colour escapes on standard output. When it
// opens, it asks the terminal what it draws (unless
// DIFFRACTION_TERMINAL_GRAPHICS says; a value it does not know is said on
// standard error here, once, and counts as auto): a terminal that draws sixel
// or kitty images shows the whole screen as one where it fits; otherwise the
// half blocks show the top-left area_width x area_height pixels of the
// screen, the part the program draws on. Registers the two calls below with
// the exit guard.
void UseTerminalDisplay(int area_width, int area_height);

// Gives a terminal that shows the picture back in its normal state (an
// image's string being written closed, the rest of its frame abandoned,
// colours reset, cursor shown). Async-signal-safe: the crash and signal
// handlers call it.
void RestoreTerminalDisplay();

// The terminal changed its size (SIGWINCH). Async-signal-safe: sets a flag.
void NoteTerminalResized();

}  // namespace platform
