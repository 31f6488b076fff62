// A program under job control on a pseudo-terminal, for the tests of what a
// run takes from its terminal and gives back.
#pragma once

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
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace platform::exit_guard {

// How long a probe on a terminal gets for each step.
inline constexpr std::chrono::milliseconds kTerminalPatience{10000};

// A program (the probe) on a pseudo-terminal of its own, in the terminal's
// foreground process group, started with one argument. Between the probe and
// the test stands the terminal's session leader, which keeps the probe's
// group from being orphaned (an orphaned group ignores the stop keys) and
// passes on how the probe ended. Started orphaned, the probe leads the
// terminal's session itself, as a program started by "tmux new-session
// program" does. The probe says "ready PID" when it has started (Ready).
class ProgramOnTerminal {
 public:
  enum class Start { kForeground, kBackground, kOrphaned };

  // `ignored`: signals the probe is started with ignoring, as nohup does.
  ProgramOnTerminal(std::string program, std::string argument, Start start = Start::kForeground,
                    std::initializer_list<int> ignored = {})
      : program_(std::move(program)), argument_(std::move(argument)), ignored_(ignored) {
    // The kernel's defaults for a new terminal: canonical, echo, signal keys,
    // flow control with Ctrl-S and Ctrl-Q.
    if (openpty(&master_, &terminal_, nullptr, nullptr, nullptr) != 0) {
      ADD_FAILURE() << "openpty";
      return;
    }
    tcgetattr(terminal_, &original_);
    leader_ = fork();
    if (leader_ == 0) RunLeader(start);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~ProgramOnTerminal() {
    if (leader_ > 0 && !ended_) {
      kill(-leader_, SIGKILL);
      if (probe_ > 0) kill(probe_, SIGKILL);
      waitpid(leader_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (terminal_ >= 0) close(terminal_);
  }
  ProgramOnTerminal(const ProgramOnTerminal&) = delete;
  ProgramOnTerminal& operator=(const ProgramOnTerminal&) = delete;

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
    const auto deadline = std::chrono::steady_clock::now() + kTerminalPatience;
    while (output_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Drain(50);
    }
    return true;
  }

  // How the probe ended: its exit status, or 128 + the signal that ended it;
  // -1 if it did not end in time. Its output is read meanwhile, unless the
  // terminal is to stay stalled.
  enum class Reading { kOutput, kNothing };
  int Ended(Reading reading = Reading::kOutput) {
    const auto deadline = std::chrono::steady_clock::now() + kTerminalPatience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      if (waitpid(leader_, &status, WNOHANG) == leader_) {
        ended_ = true;
        Drain(0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (reading == Reading::kOutput) {
        Drain(20);
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
    const auto deadline = std::chrono::steady_clock::now() + kTerminalPatience;
    while (State() != state) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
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
    const auto deadline = std::chrono::steady_clock::now() + kTerminalPatience;
    while (!holds(Settings())) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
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

  [[noreturn]] void RunLeader(Start start) {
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
      execl(program_.c_str(), program_.c_str(), argument_.c_str(), static_cast<char*>(nullptr));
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

  std::string program_;
  std::string argument_;
  std::vector<int> ignored_;
  int master_ = -1;
  int terminal_ = -1;
  termios original_{};
  pid_t leader_ = -1;
  pid_t probe_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace platform::exit_guard
