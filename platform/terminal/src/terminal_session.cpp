/*
 * Holds the terminal and its key source for the lifetime of one object.
 */
#include "platform/terminal/terminal_session.h"

#include <unistd.h>

#include "platform/console/key_source.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_input.h"

namespace platform {

TerminalSession::TerminalSession() {
  TakeTerminal(STDIN_FILENO);
  input_ = std::make_unique<TerminalInput>(STDIN_FILENO);
  AttachKeySource(*input_);
}

TerminalSession::~TerminalSession() {
  // Detached first, while the object it refers to still exists.
  DetachKeySource(*input_);
  input_.reset();
  ReleaseTerminal();
  RestoreTerminalDisplay();
}

}  // namespace platform
