#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/display.h"
#include "platform/output_file.h"
#include "platform/stop.h"
#include "platform/terminal_input.h"

namespace platform {
namespace {

// Everything here runs inside signal handlers: async-signal-safe calls only.

void GiveEverythingBack() {
  RemovePendingOutputFiles();
  GiveTerminalBack();
  RestoreTerminalDisplay();
}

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
  errno = saved_errno;
}

void OnContinueSignal(int) {
  const int saved_errno = errno;
  RetakeTerminal();
  NoteTerminalResized();  // whatever the shell wrote meanwhile is to be redrawn over
  errno = saved_errno;
}

void OnResizeSignal(int) {
  const int saved_errno = errno;
  NoteTerminalResized();
  errno = saved_errno;
}

struct Handler {
  int signal_number;
  void (*handler)(int);
};

constexpr std::array<Handler, 14> kHandlers = {{
    {SIGINT, OnEndSignal},
    {SIGTERM, OnEndSignal},
    {SIGHUP, OnEndSignal},
    {SIGPIPE, OnEndSignal},
    {SIGSEGV, OnCrashSignal},
    {SIGBUS, OnCrashSignal},
    {SIGFPE, OnCrashSignal},
    {SIGILL, OnCrashSignal},
    {SIGABRT, OnCrashSignal},
    {SIGQUIT, OnCrashSignal},
    {SIGTSTP, OnStopSignal},
    {SIGCONT, OnContinueSignal},
    {SIGWINCH, OnResizeSignal},
    {SIGTRAP, OnCrashSignal},
}};

std::array<struct sigaction, kHandlers.size()> g_previous{};
bool g_installed = false;

}  // namespace

void InstallRunSignalHandlers() {
  if (g_installed) return;
  for (std::size_t i = 0; i < kHandlers.size(); ++i) {
    struct sigaction action {};
    action.sa_handler = kHandlers[i].handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(kHandlers[i].signal_number, &action, &g_previous[i]);
  }
  g_installed = true;
}

void RestoreRunSignalHandlers() {
  if (!g_installed) return;
  for (std::size_t i = 0; i < kHandlers.size(); ++i) {
    sigaction(kHandlers[i].signal_number, &g_previous[i], nullptr);
  }
  g_installed = false;
}

}  // namespace platform
