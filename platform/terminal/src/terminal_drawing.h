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

// The cell of a terminal of `size` whose pixels are known, where it is one
// a screen can have (1 to kLargestCellSide pixels a side); unknown otherwise.
PixelSize CellOf(const TerminalSize& size);

// What the picture is drawn with, the cell's size in pixels where the
// terminal told it (for a terminal whose TIOCGWINSZ has no pixels), and the
// largest sixel image it shows, where it said.
struct Drawing {
  Graphics graphics = Graphics::kBlocks;
  PixelSize cell{};
  PixelSize graphics_limit{};
};

// True inside tmux or GNU screen (TMUX, STY, or TERM screen* or tmux*), which
// show a kitty string as a title: no kitty query is sent there.
bool InMultiplexer();

// The cell from the answers for a text area of columns x rows: the cell's
// own size (CSI 16 t) first, else the text area's (CSI 14 t) divided, unless
// that is the graphics limit given for it (a terminal that clips its answer
// to the largest image) or disagrees with the cell's by more than a cell.
PixelSize CellFromAnswers(const TerminalAnswers& answers, int columns, int rows);

// Asks the terminal of standard input and output where it can be asked
// (a quarter of a second at most); the keys typed meanwhile go on to the
// key source of standard input.
Drawing FindDrawing();

// Reads DIFFRACTION_TERMINAL_GRAPHICS; an unknown value is said in one line
// on standard error when `warn`, and is auto.
GraphicsSetting GraphicsSettingOfEnvironment(bool warn);

// A name for this run's kitty image, unlike the last run's in the same
// terminal (whose picture stays in its place).
std::uint32_t NewImageId();

}  // namespace platform::terminal
