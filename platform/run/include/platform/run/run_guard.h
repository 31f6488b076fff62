// What the run takes from its surroundings and gives back on every way out:
// the handlers of the signals that end, stop or crash the program. The keys
// and the console come from the port the program uses (the terminal's
// TerminalSession, the window with its display).
#pragma once

#include <sys/types.h>

namespace platform {

// Created first in main, before anything can stop the run; its destructor
// puts the signal handlers it found back, also when a stop unwinds through
// it. Only one at a time.
//
// While it lives: SIGINT, SIGTERM, SIGHUP and SIGQUIT give the terminal back
// and end the run at once with exit status 255, writing nothing. SIGPIPE is
// ignored: what a closed output cannot take is lost; so is SIGXFSZ: a write
// beyond the file size limit fails instead. SIGSEGV, SIGBUS, SIGFPE, SIGILL,
// SIGABRT, SIGTRAP and SIGSYS, and every other signal whose default action
// ends the process (SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU,
// SIGIO, SIGPWR, SIGSTKFLT, the real-time signals) give the terminal back
// and then take their default action. SIGTSTP gives the terminal back while
// the program is stopped and takes it again after, also when the stop is
// discarded (an orphaned process group); SIGCONT takes it again too.
// SIGWINCH tells the display that the terminal's size changed. A signal the
// run was started with ignoring stays ignored. Of the terminal's signal keys
// only Ctrl-C (SIGINT) and Ctrl-Z (SIGTSTP) are left while a TerminalSession
// holds it; Ctrl-\ is a key.
class RunGuard {
 public:
  RunGuard();
  ~RunGuard();
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
};

// For a way out that unwinds nothing (a signal, exit() from anywhere, a
// display that went away): removes the output files not yet committed and
// gives the terminal's mode and its picture back. Async-signal-safe.
void GiveEverythingBack();

// The process that keeps the run's picture after it (started by the window):
// a signal that ends the run, or the display going away, ends it too, so
// that nothing is kept of a run that did not end by itself. Both are
// async-signal-safe.
void NoteKeeperProcess(pid_t keeper);
void EndKeeperProcess();

}  // namespace platform
