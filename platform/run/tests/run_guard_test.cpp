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

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

constexpr milliseconds kPatience{10000};

// The probe on its own terminal, in the terminal's foreground process group.
// Between the probe and the test stands the terminal's session leader, which
// keeps the probe's group from being orphaned (an orphaned group ignores the
// stop keys) and passes on how the probe ended. Started orphaned, the probe
// leads the terminal's session itself, as a program started by
// "tmux new-session program" does.
class ProbeOnTerminal {
 public:
  enum class Start { kForeground, kBackground, kOrphaned };

  // `ignored`: signals the probe is started with ignoring, as nohup does.
  explicit ProbeOnTerminal(const char* mode, Start start = Start::kForeground,
                           std::initializer_list<int> ignored = {})
      : ignored_(ignored) {
    // The kernel's defaults for a new terminal: canonical, echo, signal keys,
    // flow control with Ctrl-S and Ctrl-Q.
    if (openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty";
      return;
    }
    tcgetattr(terminal_, &original_);
    leader_ = fork();
    if (leader_ == 0) RunLeader(mode, start);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~ProbeOnTerminal() {
    if (leader_ > 0 && !ended_) {
      kill(-leader_, SIGKILL);
      if (probe_ > 0) kill(probe_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (terminal_ >= 0) close(terminal_);
  }
  ProbeOnTerminal(const ProbeOnTerminal&) = delete;
  ProbeOnTerminal& operator=(const ProbeOnTerminal&) = delete;

  // Waits for "ready" and learns the probe's process id.
  bool Ready() {
    if (!WaitFor("ready ")) return false;
    if (!WaitFor("\n")) return false;
    const auto at = output_.find("ready ");
    probe_ = std::stoi(output_.substr(at + 6));
    output_.erase(0, output_.find('\n', at) + 1);
    return probe_ > 0;
  }

  void Type(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Reads the probe's output until `text` shows (carriage returns left out).
  bool WaitFor(std::string_view text) {
    const auto deadline = Clock::now() + kPatience;
    while (output_.find(text) == std::string::npos) {
      if (Clock::now() > deadline) return false;
      Drain(50);
    }
    return true;
  }

  // How the probe ended: its exit status, or 128 + the signal that ended it;
  // -1 if it did not end in time. Its output is read meanwhile, unless the
  // terminal is to stay stalled.
  enum class Reading { kOutput, kNothing };
  int Ended(Reading reading = Reading::kOutput) {
    const auto deadline = Clock::now() + kPatience;
    while (Clock::now() < deadline) {
      int status = 0;
      if (waitpid(leader_, &status, WNOHANG) == leader_) {
        ended_ = true;
        Drain(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (reading == Reading::kOutput) {
        Drain(20);
      } else {
        std::this_thread::sleep_for(milliseconds(20));
      }
    }
    return -1;
  }

  // Fills the terminal's output until it takes no more, as a terminal whose
  // reader has stopped: from here on every write to it waits.
  bool Stall() {
    const int writer = open(ptsname(master_), O_WRONLY | O_NONBLOCK | O_NOCTTY);
    if (writer < 0) return false;
    const std::string block(4096, '.');
    std::size_t total = 0;
    for (;;) {
      const ssize_t written = write(writer, block.data(), block.size());
      if (written <= 0) break;
      total += static_cast<std::size_t>(written);
    }
    const bool full = errno == EAGAIN && total > 0;
    close(writer);
    return full;
  }

  // The probe's state letter in /proc (R, S, T for stopped, ...).
  char State() const {
    const std::string path = "/proc/" + std::to_string(probe_) + "/stat";
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return '?';
    char buffer[512];
    const ssize_t count = read(fd, buffer, sizeof buffer);
    close(fd);
    const std::string text(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    const auto paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
  }

  bool WaitForState(char state) const {
    const auto deadline = Clock::now() + kPatience;
    while (State() != state) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  termios Settings() const {
    termios now{};
    tcgetattr(terminal_, &now);
    return now;
  }

  // Polls the terminal's settings until `holds` is true of them.
  template <typename Predicate>
  bool WaitForSettings(Predicate holds) const {
    const auto deadline = Clock::now() + kPatience;
    while (!holds(Settings())) {
      if (Clock::now() > deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }

  const termios& original() const { return original_; }
  pid_t probe() const { return probe_; }
  std::string output() const { return output_; }

  // Brings a probe started in the background to the foreground, as a shell's
  // "fg" does.
  void BringToForeground() { kill(leader_, SIGUSR1); }

 private:
  static inline pid_t leader_probe_ = -1;
  static inline int leader_terminal_ = -1;

  static void OnForeground(int) {
    tcsetpgrp(leader_terminal_, leader_probe_);
    kill(leader_probe_, SIGCONT);
  }

  [[noreturn]] void RunLeader(const char* mode, Start start) {
    close(master_);
    const bool orphaned = start == Start::kOrphaned;
    if (!orphaned) {
      setsid();
      ioctl(terminal_, TIOCSCTTY, 0);
    }
    leader_terminal_ = terminal_;
    signal(SIGTTOU, SIG_IGN);
    signal(SIGUSR1, OnForeground);
    const pid_t probe = fork();
    if (probe == 0) {
      signal(SIGUSR1, SIG_DFL);
      if (orphaned) {
        // Its own session: no process outside its group can continue it.
        setsid();
        ioctl(terminal_, TIOCSCTTY, 0);
      } else {
        setpgid(0, 0);
        if (start == Start::kForeground) tcsetpgrp(terminal_, getpid());
      }
      signal(SIGTTOU, SIG_DFL);
      for (const int signal_number : ignored_) signal(signal_number, SIG_IGN);
      dup2(terminal_, 0);
      dup2(terminal_, 1);
      dup2(terminal_, 2);
      if (terminal_ > 2) close(terminal_);
      execl(DIFFRACTION_TEST_RUN_GUARD_PROBE, DIFFRACTION_TEST_RUN_GUARD_PROBE, mode,
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (!orphaned) setpgid(probe, probe);  // before the test can ask for the foreground
    leader_probe_ = probe;
    int status = 0;
    while (waitpid(probe, &status, 0) < 0) {
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  void Drain(int timeout_ms) {
    pollfd ready{.fd = master_, .events = POLLIN, .revents = 0};
    if (poll(&ready, 1, timeout_ms) <= 0) return;
    char buffer[1024];
    ssize_t count = 0;
    while ((count = read(master_, buffer, sizeof buffer)) > 0) {
      for (ssize_t i = 0; i < count; ++i) {
        if (buffer[i] != '\r') output_ += buffer[i];
      }
    }
  }

  std::vector<int> ignored_;
  int master_ = -1;
  int terminal_ = -1;
  termios original_{};
  pid_t leader_ = -1;
  pid_t probe_ = -1;
  bool ended_ = false;
  std::string output_;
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

TEST(RunGuardTest, TerminalInCbreakWhileRunningAndGivenBackAtTheEnd) {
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

TEST(RunGuardTest, TheLineEditorOnARealTerminal) {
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

TEST(RunGuardTest, AStopGivesTheTerminalBack) {
  ProbeOnTerminal probe("stop");
  ASSERT_TRUE(probe.Ready());
  probe.Type("x");
  EXPECT_EQ(probe.Ended(), 255);
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(RunGuardTest, TheTerminalsCtrlCEndsTheRunAt255WritingNothing) {
  ProbeOnTerminal probe("keys");
  ASSERT_TRUE(probe.Ready());
  probe.Type("\x03");
  EXPECT_EQ(probe.Ended(), 255);
  EXPECT_EQ(probe.output(), "");
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(RunGuardTest, TerminationHangUpAndQuitEndTheRunAt255) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    ProbeOnTerminal probe("keys");
    ASSERT_TRUE(probe.Ready());
    kill(probe.probe(), signal_number);
    EXPECT_EQ(probe.Ended(), 255) << strsignal(signal_number);
    ExpectSameSettings(probe.Settings(), probe.original());
  }
}

TEST(RunGuardTest, ACrashGivesTheTerminalBackThenTakesItsDefaultCourse) {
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
TEST(RunGuardTest, EveryOtherEndingSignalGivesTheTerminalBackFirst) {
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
TEST(RunGuardTest, TheFileSizeSignalIsIgnored) {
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
TEST(RunGuardTest, CtrlBackslashIsAKeyLikeAnyOtherControlCode) {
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
TEST(RunGuardTest, SignalsIgnoredAtTheStartStayIgnored) {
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
TEST(RunGuardTest, AnEndingSignalEndsTheRunWhenTheTerminalTakesNoOutput) {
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

TEST(RunGuardTest, CtrlZGivesTheTerminalBackAndContinuingTakesItAgain) {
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
TEST(RunGuardTest, CtrlZInAnOrphanedRunTakesTheTerminalBack) {
  ProbeOnTerminal probe("keys", ProbeOnTerminal::Start::kOrphaned);
  ASSERT_TRUE(probe.Ready());
  EXPECT_TRUE(InCbreak(probe.Settings()));
  probe.Type("\x1a");
  std::this_thread::sleep_for(milliseconds(200));
  EXPECT_NE(probe.State(), 'T');
  EXPECT_TRUE(InCbreak(probe.Settings()));
  probe.Type("k");
  EXPECT_TRUE(probe.WaitFor("107\n")) << probe.output();
  EXPECT_EQ(probe.output().find("k"), std::string::npos) << "echoed: " << probe.output();
  probe.Type("q");
  EXPECT_EQ(probe.Ended(), 0);
  ExpectSameSettings(probe.Settings(), probe.original());
}

TEST(RunGuardTest, ARunInTheBackgroundTakesTheTerminalOnlyInTheForeground) {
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
