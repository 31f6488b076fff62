#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/run/run_guard.h"
#include "platform/screen/output_file.h"
#include "platform/stop/stop.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_input.h"

namespace platform {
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
  GiveEverythingBack();
  _exit(kExitBreak);
}

// A crash: the terminal first, then the default action (a core, a message
// from the shell) with the same signal.
void OnCrashSignal(int signal_number) {
  GiveEverythingBack();
  SetAction(signal_number, SIG_DFL);
  raise(signal_number);  // delivered when this handler returns
}

void TakeTerminalAgain() {
  RetakeTerminal();
  NoteTerminalResized();  // whatever the shell wrote meanwhile is to be redrawn over
}

void OnStopSignal(int) {
  const int saved_errno = errno;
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
  TakeTerminalAgain();
  errno = saved_errno;
}

void OnContinueSignal(int) {
  const int saved_errno = errno;
  TakeTerminalAgain();
  errno = saved_errno;
}

void OnResizeSignal(int) {
  const int saved_errno = errno;
  NoteTerminalResized();
  errno = saved_errno;
}

struct Handler {
  int signal_number;
  void (*handler)(int);  // nullptr: ignored while the run holds it
};

constexpr std::array<Handler, 14> kHandlers = {{
    {SIGINT, OnEndSignal},
    {SIGTERM, OnEndSignal},
    {SIGHUP, OnEndSignal},
    {SIGQUIT, OnEndSignal},
    // A closed output loses what is written to it (the console's writing
    // cannot fail); the run goes on to its own end.
    {SIGPIPE, nullptr},
    {SIGSEGV, OnCrashSignal},
    {SIGBUS, OnCrashSignal},
    {SIGFPE, OnCrashSignal},
    {SIGILL, OnCrashSignal},
    {SIGABRT, OnCrashSignal},
    {SIGTSTP, OnStopSignal},
    {SIGCONT, OnContinueSignal},
    {SIGWINCH, OnResizeSignal},
    {SIGTRAP, OnCrashSignal},
}};

std::array<struct sigaction, kHandlers.size()> g_previous{};
std::array<bool, kHandlers.size()> g_replaced{};
bool g_installed = false;

}  // namespace

void GiveEverythingBack() {
  RemovePendingOutputFiles();
  GiveTerminalBack();
  RestoreTerminalDisplay();
}

void InstallRunSignalHandlers() {
  if (g_installed) return;
  for (std::size_t i = 0; i < kHandlers.size(); ++i) {
    const int signal_number = kHandlers[i].signal_number;
    g_replaced[i] = false;
    if (sigaction(signal_number, nullptr, &g_previous[i]) != 0) continue;
    // What the run was started with ignoring (nohup, a background job of a
    // script) stays ignored.
    if (g_previous[i].sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = kHandlers[i].handler != nullptr ? kHandlers[i].handler : SIG_IGN;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    g_replaced[i] = sigaction(signal_number, &action, nullptr) == 0;
  }
  g_installed = true;
}

void RestoreRunSignalHandlers() {
  if (!g_installed) return;
  for (std::size_t i = 0; i < kHandlers.size(); ++i) {
    if (g_replaced[i]) sigaction(kHandlers[i].signal_number, &g_previous[i], nullptr);
    g_replaced[i] = false;
  }
  g_installed = false;
}

}  // namespace platform
