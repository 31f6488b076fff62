// What the terminal display draws with, found when it opens: the setting
// DIFFRACTION_TERMINAL_GRAPHICS, else the terminal's own answers.
#pragma once

#include <cstdint>

#include "platform/terminal/terminal_query.h"

namespace platform::terminal {

// The terminal's size in cells and, where it says, in pixels.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
  int width_pixels = 0;
  int height_pixels = 0;
};

// The size of the terminal on standard output; zeros where it has none.
TerminalSize SizeOfOutput();

// What the picture is drawn with, and the cell's size in pixels where the
// terminal told it (for a terminal whose TIOCGWINSZ has no pixels).
struct Drawing {
  Graphics graphics = Graphics::kBlocks;
  int cell_width = 0;
  int cell_height = 0;
};

// Asks the terminal of standard input and output where it can be asked
// (a quarter of a second at most); the keys typed meanwhile go on to the
// key source of standard input.
Drawing FindDrawing();

// A name for this run's kitty image, unlike the last run's in the same
// terminal (whose picture stays in its place).
std::uint32_t NewImageId();

}  // namespace platform::terminal
