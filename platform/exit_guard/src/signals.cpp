#include "signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/exit_guard/give_back.h"
#include "platform/stop/stop.h"
#include "registry.h"

namespace platform::exit_guard {
namespace {

// Everything here runs inside signal handlers: async-signal-safe calls only.

void SetAction(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(signal_number, &action, nullptr);
}

// The operating system's Ctrl-C and its kin: the run ends at once.
void OnEndSignal(int) {
  CutShort();
  _exit(kExitBreak);
}

// A crash: everything given back first, then the default action (a core, a message
// from the shell) with the same signal.
void OnCrashSignal(int signal_number) {
  CutShort();
  SetAction(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when this handler returns
}

// The parent of process `pid`, from /proc/PID/stat ("pid (name) state
// ppid ..."); -1 when it cannot be read.
pid_t ParentOf(pid_t pid) {
  char path[32] = "/proc/";
  std::size_t length = 6;
  char digits[12];
  int count = 0;
  for (long value = pid; value > 0 && count < 12; value /= 10) {
    digits[count++] = static_cast<char>('0' + value % 10);
  }
  while (count > 0) path[length++] = digits[--count];
  for (const char c : {'/', 's', 't', 'a', 't', '\0'}) path[length++] = c;
  const int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char stat[512];
  const ssize_t got = read(fd, stat, sizeof stat - 1);
  close(fd);
  if (got <= 0) return -1;
  // The name may hold anything, ")" too: the fields follow its last ")".
  std::size_t at = static_cast<std::size_t>(got);
  while (at > 0 && stat[at - 1] != ')') --at;
  if (at == 0 || at + 3 >= static_cast<std::size_t>(got)) return -1;
  at += 3;  // past ") S "
  long parent = 0;
  bool any = false;
  while (at < static_cast<std::size_t>(got) && stat[at] >= '0' && stat[at] <= '9') {
    parent = parent * 10 + (stat[at++] - '0');
    any = true;
  }
  return any ? static_cast<pid_t>(parent) : -1;
}

// True when a stop would be discarded: the run's process group is orphaned,
// with no parent in another group of the same session (a shell) that could
// continue it, as for "tmux new-session program". The run's own line of
// parents is followed through those in its own group; where that cannot be
// told, the stop goes ahead.
bool StopWouldBeDiscarded() {
  const pid_t group = getpgrp();
  const pid_t session = getsid(0);
  pid_t parent = getppid();
  for (int depth = 0; depth < 64; ++depth) {
    if (parent <= 0) return parent == 0;
    const pid_t parent_group = getpgid(parent);
    if (parent_group < 0) return false;
    if (parent_group != group) return getsid(parent) != session;
    parent = ParentOf(parent);
  }
  return false;
}

void OnStopSignal(int) {
  const int saved_errno = errno;
  // Nobody could continue the run: it goes on, and so does its picture.
  if (StopWouldBeDiscarded()) {
    errno = saved_errno;
    return;
  }
  GiveEverythingBack();
  SetAction(SIGTSTP, SIG_DFL);
  sigset_t stop{};
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  raise(SIGTSTP);  // stops here until SIGCONT
  SetAction(SIGTSTP, OnStopSignal);
  // Continued, or never stopped: a process group without a shell to continue
  // it (orphaned, as under "tmux new-session program") has the stop
  // discarded and sees no SIGCONT.
  TakeEverythingAgain();
  errno = saved_errno;
}

void OnContinueSignal(int) {
  const int saved_errno = errno;
  TakeEverythingAgain();
  errno = saved_errno;
}

void OnResizeSignal(int) {
  const int saved_errno = errno;
  TellResized();
  errno = saved_errno;
}

// A signal whose default action ends the process and that the run has no
// use for (SIGUSR1, SIGALRM, a real-time signal, ...): everything given back
// first, then that default action, so that whoever sent it sees it end the process.
void OnOtherEndingSignal(int signal_number) {
  CutShort();
  SetAction(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when this handler returns
}

struct Handler {
  int signal_number;
  void (*handler)(int);  // nullptr: ignored while the run holds it
};

constexpr std::array<Handler, 26> kHandlers = {{
    {SIGINT, OnEndSignal},
    {SIGTERM, OnEndSignal},
    {SIGHUP, OnEndSignal},
    {SIGQUIT, OnEndSignal},
    // A closed output loses what is written to it (the console's writing
    // cannot fail); the run goes on to its own end.
    {SIGPIPE, nullptr},
    // A file beyond the size limit (a screenshot): the write fails with
    // "File too large", which is reported, and the run goes on.
    {SIGXFSZ, nullptr},
    {SIGSEGV, OnCrashSignal},
    {SIGBUS, OnCrashSignal},
    {SIGFPE, OnCrashSignal},
    {SIGILL, OnCrashSignal},
    {SIGABRT, OnCrashSignal},
    {SIGTRAP, OnCrashSignal},
    {SIGSYS, OnCrashSignal},
    {SIGTSTP, OnStopSignal},
    {SIGCONT, OnContinueSignal},
    {SIGWINCH, OnResizeSignal},
    {SIGUSR1, OnOtherEndingSignal},
    {SIGUSR2, OnOtherEndingSignal},
    {SIGALRM, OnOtherEndingSignal},
    {SIGVTALRM, OnOtherEndingSignal},
    {SIGPROF, OnOtherEndingSignal},
    {SIGXCPU, OnOtherEndingSignal},
    {SIGIO, OnOtherEndingSignal},
    {SIGPWR, OnOtherEndingSignal},
    {SIGSTKFLT, OnOtherEndingSignal},
    // The real-time signals follow, from SIGRTMIN to SIGRTMAX (known only
    // when the program runs); this one stands for the place.
    {0, OnOtherEndingSignal},
}};

// Every signal number the handlers may be installed for.
constexpr int kSignalLimit = NSIG;

std::array<struct sigaction, kSignalLimit> g_previous{};
std::array<bool, kSignalLimit> g_replaced{};
bool g_installed = false;

void Install(int signal_number, void (*handler)(int)) {
  if (signal_number <= 0 || signal_number >= kSignalLimit) return;
  const auto at = static_cast<std::size_t>(signal_number);
  g_replaced[at] = false;
  if (sigaction(signal_number, nullptr, &g_previous[at]) != 0) return;
  // What the run was started with ignoring (nohup, a background job of a
  // script) stays ignored.
  if (g_previous[at].sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler != nullptr ? handler : SIG_IGN;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  g_replaced[at] = sigaction(signal_number, &action, nullptr) == 0;
}

}  // namespace

void InstallSignalHandlers() {
  if (g_installed) return;
  for (const Handler& entry : kHandlers) {
    if (entry.signal_number != 0) {
      Install(entry.signal_number, entry.handler);
    } else {
      for (int real_time = SIGRTMIN; real_time <= SIGRTMAX; ++real_time) {
        Install(real_time, entry.handler);
      }
    }
  }
  g_installed = true;
}

void RestoreSignalHandlers() {
  if (!g_installed) return;
  for (int signal_number = 1; signal_number < kSignalLimit; ++signal_number) {
    const auto at = static_cast<std::size_t>(signal_number);
    if (g_replaced[at]) sigaction(signal_number, &g_previous[at], nullptr);
    g_replaced[at] = false;
  }
  g_installed = false;
}

}  // namespace platform::exit_guard
