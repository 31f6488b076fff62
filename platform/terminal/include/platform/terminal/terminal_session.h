// The terminal of standard input as the run's keyboard: held for the run,
// given back on every way out.
#pragma once

#include <memory>

namespace platform {

class TerminalInput;

// While it lives, a terminal on standard input is in cbreak mode and its
// keys (or the redirected input's bytes) reach the keyboard; the console
// writes to standard output as always. Its destructor gives the terminal's
// mode and its picture back. Only one at a time.
class TerminalSession {
 public:
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

 private:
  std::unique_ptr<TerminalInput> input_;
};

}  // namespace platform
