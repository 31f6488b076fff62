// What guards the process's end: the handlers of the signals that end, stop
// or crash the program, and the give-backs at exit. What is given back comes
// from those who took it (give_back.h): the guard knows none of them.
#pragma once

namespace platform::exit_guard {

// Created first in main, before anything can stop the run; its destructor
// puts the signal handlers it found back, also when a stop unwinds through
// it. Only one at a time.
//
// While it lives: SIGINT, SIGTERM, SIGHUP and SIGQUIT cut the run short
// (the terminal given back) and end it at once with exit status 255,
// writing nothing. SIGPIPE is ignored: what a closed output cannot take is
// lost; so is SIGXFSZ: a write beyond the file size limit fails instead.
// SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP and SIGSYS, and every
// other signal whose default action ends the process (SIGUSR1, SIGUSR2,
// SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO, SIGPWR, SIGSTKFLT, the
// real-time signals) cut the run short and then take their default action.
// SIGTSTP gives everything back while the program is stopped and takes it
// again after, also when the stop is discarded (an orphaned process group);
// SIGCONT takes it again too. SIGWINCH tells whoever registered for it that
// the terminal's size changed. A signal the run was started with ignoring
// stays ignored. exit() from anywhere gives everything back.
class Guard {
 public:
  Guard();
  ~Guard();
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;
};

}  // namespace platform::exit_guard
