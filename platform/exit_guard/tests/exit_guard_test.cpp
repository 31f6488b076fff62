// The run's guards under a real pseudo-terminal: cbreak while the program
// runs, the terminal's own settings back on every way out.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "program_on_terminal.h"

namespace {

using std::chrono::milliseconds;

// The guard probe on its terminal: the mode is its argument.
class ProbeOnTerminal : public platform::exit_guard::ProgramOnTerminal {
 public:
  explicit ProbeOnTerminal(const char* mode, Start start = Start::kForeground,
                           std::initializer_list<int> ignored = {})
      : ProgramOnTerminal(DIFFRACTION_TEST_EXIT_GUARD_PROBE, mode, start, ignored) {}
};

bool InCbreak(const termios& t) {
  return (t.c_lflag & (ICANON | ECHO)) == 0 && (t.c_lflag & ISIG) != 0 && t.c_cc[VMIN] == 1;
}

void ExpectSameSettings(const termios& now, const termios& original) {
  EXPECT_EQ(now.c_lflag, original.c_lflag);
  EXPECT_EQ(now.c_iflag, original.c_iflag);
  EXPECT_EQ(now.c_oflag, original.c_oflag);
  EXPECT_EQ(now.c_cc[VMIN], original.c_cc[VMIN]);
  EXPECT_EQ(now.c_cc[VTIME], original.c_cc[VTIME]);
}

TEST(ExitGuardTest, TerminalInCbreakWhileRunningAndGivenBackAtTheEnd) {
  ProbeOnTerminal probe("keys");
  ASSERT_TRUE(probe.Ready());
  EXPECT_TRUE(InCbreak(probe.Settings()));
  probe.Type("\x1b[A");
  EXPECT_TRUE(probe.WaitFor("0\n72\n"));
  probe.Type("\x1b");  // a lone Escape: the key once the terminal has been quiet
  EXPECT_TRUE(probe.WaitFor("27\n"));
  probe.Type("ą\x7f\x13");  // Ctrl-S reaches the program instead of stopping output
  EXPECT_TRUE(probe.WaitFor("165\n8\n19\n"));
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(ExitGuardTest, TheLineEditorOnARealTerminal) {
  ProbeOnTerminal probe("tokens");
  ASSERT_TRUE(probe.Ready());
  probe.Type(
      "12\x7f"
      "3 4\r\rend\r");
  EXPECT_TRUE(probe.WaitFor("[13]\n[4]\n"));
  EXPECT_EQ(probe.Ended(), 0);
  EXPECT_NE(probe.output().find("12\b \b3 4\n[13]\n[4]\n\nend\n[end]\n"), std::string::npos)
      << probe.output();
}

TEST(ExitGuardTest, AStopGivesTheTerminalBack) {
  ProbeOnTerminal probe("stop");
  ASSERT_TRUE(probe.Ready());
  probe.Type("x");
  EXPECT_EQ(probe.Ended(), 255);
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(ExitGuardTest, TheTerminalsCtrlCEndsTheRunAt255WritingNothing) {
  ProbeOnTerminal probe("keys");
  ASSERT_TRUE(probe.Ready());
  probe.Type("\x03");
  EXPECT_EQ(probe.Ended(), 255);
  EXPECT_EQ(probe.output(), "");
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(ExitGuardTest, TerminationHangUpAndQuitEndTheRunAt255) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    ProbeOnTerminal probe("keys");
    ASSERT_TRUE(probe.Ready());
    kill(probe.probe(), signal_number);
    EXPECT_EQ(probe.Ended(), 255) << strsignal(signal_number);
    ExpectSameSettings(probe.Settings(), probe.original());
  }
}

TEST(ExitGuardTest, ACrashGivesTheTerminalBackThenTakesItsDefaultCourse) {
  struct Case {
    const char* mode;
    int signal_number;
  };
  for (const Case& c : {Case{"abort", SIGABRT}, Case{"segv", SIGSEGV}}) {
    ProbeOnTerminal probe(c.mode);
    ASSERT_TRUE(probe.Ready());
    probe.Type("x");
    EXPECT_EQ(probe.Ended(), 128 + c.signal_number) << c.mode;
    ExpectSameSettings(probe.Settings(), probe.original());
  }
}

// Every other signal whose default action ends the process: the terminal's
// mode and its cursor given back, then the signal's own end. The test's
// session leader restores nothing, as a shell without job control (dash).
TEST(ExitGuardTest, EveryOtherEndingSignalGivesTheTerminalBackFirst) {
  for (const int signal_number : {SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGIO,
                                  SIGPWR, SIGSTKFLT, SIGSYS, SIGRTMIN, SIGRTMAX}) {
    ProbeOnTerminal probe("picture");
    ASSERT_TRUE(probe.Ready());
    ASSERT_TRUE(probe.WaitFor("drawn\n")) << probe.output();
    const std::size_t drawn = probe.output().size();
    kill(probe.probe(), signal_number);
    EXPECT_EQ(probe.Ended(), 128 + signal_number) << strsignal(signal_number);
    ExpectSameSettings(probe.Settings(), probe.original());
    EXPECT_NE(probe.output().find("\x1b[?25h", drawn), std::string::npos)
        << strsignal(signal_number) << ": the cursor is left hidden";
  }
}

// A file beyond the size limit is a failed write, not the end of the run.
TEST(ExitGuardTest, TheFileSizeSignalIsIgnored) {
  ProbeOnTerminal probe("keys");
  ASSERT_TRUE(probe.Ready());
  kill(probe.probe(), SIGXFSZ);
  probe.Type("k");
  EXPECT_TRUE(probe.WaitFor("107\n")) << probe.output();
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
}

// The terminal's quit key is taken from it while the run holds it, as Ctrl-S
// is: Ctrl-\ is the control code 28, and the terminal gets it back after.
TEST(ExitGuardTest, CtrlBackslashIsAKeyLikeAnyOtherControlCode) {
  ProbeOnTerminal probe("keys");
  ASSERT_TRUE(probe.Ready());
  probe.Type("\x1c");
  EXPECT_TRUE(probe.WaitFor("28\n"));
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
  ExpectSameSettings(probe.Settings(), probe.original());
  EXPECT_EQ(probe.Settings().c_cc[VQUIT], probe.original().c_cc[VQUIT]);
}

// Started with them ignored (nohup, a script's background job), the ending
// signals do not end the run.
TEST(ExitGuardTest, SignalsIgnoredAtTheStartStayIgnored) {
  ProbeOnTerminal probe("keys", ProbeOnTerminal::Start::kForeground, {SIGHUP, SIGTERM});
  ASSERT_TRUE(probe.Ready());
  kill(probe.probe(), SIGHUP);
  kill(probe.probe(), SIGTERM);
  probe.Type("k");
  EXPECT_TRUE(probe.WaitFor("107\n")) << "the run ended at a signal it was to ignore";
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
}

// A terminal that takes no more output (its reader stalled) and then an
// ending signal: the bytes that restore it wait only a bounded time, and the
// run ends.
TEST(ExitGuardTest, AnEndingSignalEndsTheRunWhenTheTerminalTakesNoOutput) {
  for (int signal_number : {SIGTERM, SIGINT, SIGHUP, SIGQUIT}) {
    ProbeOnTerminal probe("picture");
    ASSERT_TRUE(probe.Ready());
    ASSERT_TRUE(probe.WaitFor("drawn\n")) << probe.output();
    ASSERT_TRUE(probe.Stall());
    kill(probe.probe(), signal_number);
    EXPECT_EQ(probe.Ended(ProbeOnTerminal::Reading::kNothing), 255) << strsignal(signal_number);
    ExpectSameSettings(probe.Settings(), probe.original());
  }
}

TEST(ExitGuardTest, CtrlZGivesTheTerminalBackAndContinuingTakesItAgain) {
  ProbeOnTerminal probe("keys");
  ASSERT_TRUE(probe.Ready());
  probe.Type("\x1a");
  ASSERT_TRUE(probe.WaitForState('T'));
  ExpectSameSettings(probe.Settings(), probe.original());
  kill(probe.probe(), SIGCONT);
  EXPECT_TRUE(probe.WaitForSettings(InCbreak));
  probe.Type("k");
  EXPECT_TRUE(probe.WaitFor("107\n"));
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
  ExpectSameSettings(probe.Settings(), probe.original());
}

// With no shell to continue it, the stop is discarded: the run goes on and
// takes the terminal back at once.
TEST(ExitGuardTest, CtrlZInAnOrphanedRunTakesTheTerminalBack) {
  ProbeOnTerminal probe("keys", ProbeOnTerminal::Start::kOrphaned);
  ASSERT_TRUE(probe.Ready());
  EXPECT_TRUE(InCbreak(probe.Settings()));
  probe.Type("\x1a");
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_NE(probe.State(), 'T');
  EXPECT_TRUE(InCbreak(probe.Settings()));
  probe.Type("k");
  EXPECT_TRUE(probe.WaitFor("107\n")) << probe.output();
  EXPECT_EQ(probe.output().find('k'), std::string::npos) << "echoed: " << probe.output();
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(ExitGuardTest, ARunInTheBackgroundTakesTheTerminalOnlyInTheForeground) {
  ProbeOnTerminal probe("keys", ProbeOnTerminal::Start::kBackground);
  ASSERT_TRUE(probe.Ready());
  ExpectSameSettings(probe.Settings(), probe.original());
  probe.BringToForeground();
  EXPECT_TRUE(probe.WaitForSettings(InCbreak));
  probe.Type("k");
  EXPECT_TRUE(probe.WaitFor("107\n"));
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
  ExpectSameSettings(probe.Settings(), probe.original());
}

}  // namespace
