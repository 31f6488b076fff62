// The colours a terminal can show, and the nearest of them to a colour of
// the screen.
#pragma once

#include "platform/framebuffer/framebuffer.h"

namespace platform::terminal {

// What the terminal can show: 24-bit colour, the 256 colours of xterm, or
// the 16 ANSI colours.
enum class ColourMode { kTrueColour, k256, k16 };

// From the COLORTERM and TERM the terminal announces (either may be null):
// 24-bit colour for COLORTERM truecolor or 24bit or a TERM ending in
// -direct; 256 colours for a TERM with 256color in it, and for xterm and
// mlterm, which draw them under their plain names; otherwise 16.
ColourMode ColourModeFor(const char* colorterm, const char* term);

// The xterm colour (16..255: the 6x6x6 cube and the grey ramp) nearest to
// rgb; the terminal's own first 16 colours vary too much to be used here.
int Nearest256(Rgb rgb);
// The ANSI colour (0..7 normal, 8..15 bright) nearest to rgb.
int Nearest16(Rgb rgb);

}  // namespace platform::terminal
