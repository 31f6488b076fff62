// What the run takes from its surroundings and gives back on every way out:
// the terminal's mode, standard input as a key source, and the handlers of
// the signals that end, stop or crash the program.
#pragma once

#include <memory>

namespace platform {

class TerminalInput;

// Created first in main, before anything can stop the run; its destructor
// gives everything back, also when a stop unwinds through it. Only one at a
// time.
//
// While it lives: a terminal on standard input is in cbreak mode and its
// keys (or the redirected input's bytes) reach the keyboard; of its signal
// keys only Ctrl-C (SIGINT) and Ctrl-Z (SIGTSTP) are left, Ctrl-\ is a key.
// SIGINT, SIGTERM, SIGHUP and SIGQUIT give the terminal back and end the run
// at once with exit status 255, writing nothing. SIGPIPE is ignored: what a
// closed output cannot take is lost. SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT
// and SIGTRAP give the terminal back and then take their default action.
// SIGTSTP gives the terminal back while the program is stopped and takes it
// again after, also when the stop is discarded (an orphaned process group);
// SIGCONT takes it again too. SIGWINCH tells the display that the terminal's
// size changed. A signal the run was started with ignoring stays ignored.
// The output files not yet committed removed, the terminal's mode and its
// picture given back, for a way out that unwinds nothing: a signal, exit()
// from anywhere, a display that went away. Async-signal-safe.
void GiveEverythingBack();

class RunGuard {
 public:
  RunGuard();
  ~RunGuard();
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;

 private:
  std::unique_ptr<TerminalInput> input_;
};

}  // namespace platform
