// The registry of what is given back, seen from the ports' side: each way
// out runs what was registered for it, in its order, and nothing else. Each
// case runs in a process of its own (a death test re-running this program),
// so that no case sees another's registrations.
#include "platform/exit_guard/give_back.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/exit_guard/exit_guard.h"

namespace {

using platform::exit_guard::AddGiveBack;
using platform::exit_guard::AddOnCutShort;
using platform::exit_guard::AddOnResize;
using platform::exit_guard::AddTakeAgain;

// Async-signal-safe, as every registered action must be.
void Mark(const char* text) {
  (void)::write(STDERR_FILENO, text, std::strlen(text));
}
void EndKeeper() {
  Mark("[keeper ended]");
}
void RemoveFiles() {
  Mark("[files removed]");
}
void GiveTerminalBack() {
  Mark("[terminal back]");
}
void RetakeTerminal() {
  Mark("[terminal taken]");
}
void NoteResized() {
  Mark("[resized]");
}

// Registered as a run registers them: the terminal first, the keeper when
// the picture is handed over, the files when one is written; each port may
// register again.
void RegisterLikeARun() {
  AddGiveBack(GiveTerminalBack);
  AddTakeAgain(RetakeTerminal);
  AddOnResize(NoteResized);
  AddOnCutShort(EndKeeper);
  AddGiveBack(RemoveFiles);
  AddGiveBack(GiveTerminalBack);
  AddOnCutShort(EndKeeper);
}

class GiveBackDeathTest : public testing::Test {
 protected:
  GiveBackDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

constexpr const char* kCutShort = "^\\[keeper ended\\]\\[files removed\\]\\[terminal back\\]$";
constexpr const char* kGivenBack = "^\\[files removed\\]\\[terminal back\\]$";

TEST_F(GiveBackDeathTest, AnEndingSignalCutsTheRunShortAt255) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    EXPECT_EXIT(
        {
          const platform::exit_guard::Guard guard;
          RegisterLikeARun();
          ::raise(signal_number);
        },
        testing::ExitedWithCode(255), kCutShort)
        << strsignal(signal_number);
  }
}

TEST_F(GiveBackDeathTest, ACrashOrAnotherEndingSignalCutsTheRunShortThenTakesItsCourse) {
  for (const int signal_number : {SIGSEGV, SIGABRT, SIGUSR1, SIGALRM}) {
    EXPECT_EXIT(
        {
          const platform::exit_guard::Guard guard;
          RegisterLikeARun();
          ::raise(signal_number);
        },
        testing::KilledBySignal(signal_number), kCutShort)
        << strsignal(signal_number);
  }
}

// The run's own end (exit() from anywhere) keeps the picture's keeper.
TEST_F(GiveBackDeathTest, AnExitGivesEverythingBackAndLeavesTheKeeper) {
  EXPECT_EXIT(
      {
        const platform::exit_guard::Guard guard;
        RegisterLikeARun();
        std::exit(3);
      },
      testing::ExitedWithCode(3), kGivenBack);
}

// A display that went away ends the run as a signal would.
TEST_F(GiveBackDeathTest, CutShortByHandIsTheSameAsBySignal) {
  EXPECT_EXIT(
      {
        RegisterLikeARun();
        platform::exit_guard::CutShort();
        ::_exit(255);
      },
      testing::ExitedWithCode(255), kCutShort);
}

TEST_F(GiveBackDeathTest, ContinuingAndResizingReachOnlyTheirOwnActions) {
  EXPECT_EXIT(
      {
        const platform::exit_guard::Guard guard;
        RegisterLikeARun();
        ::raise(SIGCONT);
        ::raise(SIGWINCH);
        ::_exit(0);
      },
      testing::ExitedWithCode(0), "^\\[terminal taken\\]\\[resized\\]$");
}

// Without the guard nothing is installed: the signal takes its own course
// and nothing registered runs.
TEST_F(GiveBackDeathTest, WithoutTheGuardASignalRunsNothing) {
  EXPECT_EXIT(
      {
        RegisterLikeARun();
        ::raise(SIGTERM);
      },
      testing::KilledBySignal(SIGTERM), "^$");
}

}  // namespace
