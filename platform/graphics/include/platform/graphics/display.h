// What the graphics library offers about the display behind it, for the
// program's end, the tools and the tests. The displays that show something
// (window, terminal) add themselves: see platform/window/window_display.h and
// platform/terminal/terminal_display.h.
#pragma once

namespace platform {

// Shows the framebuffer now if it changed since it was last shown. The keyboard
// calls it before every wait for a key; the program at the end of the run.
void PresentFramebuffer();

// At the end of the run, whatever way it ended: a window's last frame goes
// on showing in a window of its own that outlives the process (the program
// diffraction-picture beside this one), at the same place and size, until
// the user closes it; the run's window closes with the process. Returns
// once that window shows, a second at most. Nothing for a display nobody
// sees, a window the user closed, or the terminal, whose picture stays anyway.
void KeepPictureShown();

// Called before console text is written, so that text written while a
// terminal shows the picture lands below the picture.
void PrepareConsoleText();

// The adapter a headless display pretends to be: the VGA (640 x 480) or, for
// tests of the smaller screen, the EGA (640 x 350).
enum class Adapter { kVga, kEga };

// For tests and the batch renderer: detection finds a display that shows
// nothing and has no keyboard.
void UseHeadlessDisplay(Adapter adapter = Adapter::kVga);

}  // namespace platform
