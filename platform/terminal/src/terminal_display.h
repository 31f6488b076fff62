// The presenter that shows the graphics screen on the terminal of standard
// output, through the half-block picture of platform/terminal_picture.h.
#pragma once

#include <memory>

#include "graphics_presenter.h"
#include "platform/terminal_picture.h"

namespace platform::graphics {

// True when standard output is a terminal that understands colour escapes.
bool TerminalAvailable();
// The presenter that draws on standard output; nothing when it is no terminal.
std::unique_ptr<Presenter> OpenTerminal(int width, int height);

}  // namespace platform::graphics
