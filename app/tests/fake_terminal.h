// The built program on a pseudo-terminal whose other end the test plays: it
// reads what the program writes (the questions, the pictures), as fast as
// it comes or slowly, answers as any terminal might, types keys, resizes,
// and learns how the run ended with the peak memory it took. Between the
// program and the test stands the terminal's session leader, as a shell
// would, so that the program's stop keys work.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace app::test_terminal {

struct Size {
  int columns = 80;
  int rows = 24;
  int width_pixels = 0;  // 0: the terminal does not say (as over ssh)
  int height_pixels = 0;
};

struct Ending {
  int status = -1;  // the exit status, 128 + a signal, -1 when it did not end in time
  long peak_kilobytes = 0;
};

class FakeTerminal {
 public:
  // The program in the foreground process group of the terminal's session,
  // with the terminal as standard input, output and error, and exactly
  // `environment`.
  FakeTerminal(const std::string& program, const std::vector<std::string>& environment, Size size) {
    winsize window = ToWinsize(size);
    if (::openpty(&master_, &terminal_, nullptr, nullptr, &window) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) RunLeader(program, environment);
    ::close(terminal_);
    terminal_ = -1;
    ::fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~FakeTerminal() {
    if (pid_ > 0 && !ended_) {
      if (program_ > 0) ::kill(program_, SIGKILL);
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }
  FakeTerminal(const FakeTerminal&) = delete;
  FakeTerminal& operator=(const FakeTerminal&) = delete;

  bool started() const { return pid_ > 0; }

  // The program's process id, or -1: it leads the terminal's foreground
  // process group, which is its own.
  pid_t Program() {
    if (program_ <= 0) {
      pid_t group = -1;
      if (::ioctl(master_, TIOCGPGRP, &group) == 0 && group != pid_) program_ = group;
    }
    return program_;
  }

  // Everything the program wrote so far, and how much of it.
  const std::string& output() const { return output_; }

  // Reads until `text` has come after byte `from` of the output, or the
  // patience runs out.
  bool WaitFor(std::string_view text, std::size_t from = 0,
               std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (output_.find(text, from) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      Read(20);
    }
    return true;
  }

  // Reads what comes for `time`.
  void ReadFor(std::chrono::milliseconds time) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) Read(10);
  }

  // The same as a slow terminal: at most `bytes` every 10 ms.
  void ReadSlowlyFor(std::chrono::milliseconds time, std::size_t bytes) {
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
      Read(0, bytes);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  // Writes bytes as the terminal's keyboard or answers, reading meanwhile so
  // that the program's output never holds it up.
  void Type(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<std::size_t>(written));
      } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        return;
      }
      Read(bytes.empty() ? 0 : 5);
    }
  }

  // The same a byte at a time, `pause` after each.
  void TypeSlowly(std::string_view bytes, std::chrono::milliseconds pause) {
    for (const char byte : bytes) {
      Type(std::string_view(&byte, 1));
      ReadFor(pause);
    }
  }

  void Resize(Size size) {
    const winsize window = ToWinsize(size);
    ::ioctl(master_, TIOCSWINSZ, &window);
  }

  void Signal(int signal_number) { ::kill(Program(), signal_number); }

  // The program's state letter in /proc (T: stopped).
  char State() {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(Program()));
    const int fd = ::open(path, O_RDONLY);
    if (fd < 0) return '?';
    char buffer[512];
    const ssize_t count = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    const std::string text(buffer, count > 0 ? static_cast<std::size_t>(count) : 0);
    const auto paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() ? '?' : text[paren + 2];
  }

  // Waits for the program's end (reading its output meanwhile), then reaps it.
  Ending End(std::chrono::milliseconds patience = std::chrono::seconds(20)) {
    Ending ending;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (std::chrono::steady_clock::now() < deadline) {
      int status = 0;
      rusage usage{};
      if (::wait4(pid_, &status, WNOHANG, &usage) == pid_) {
        ended_ = true;
        Read(0);
        ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        ending.peak_kilobytes = usage.ru_maxrss;
        return ending;
      }
      Read(20);
    }
    return ending;
  }

 private:
  static winsize ToWinsize(Size size) {
    winsize window{};
    window.ws_col = static_cast<unsigned short>(size.columns);
    window.ws_row = static_cast<unsigned short>(size.rows);
    window.ws_xpixel = static_cast<unsigned short>(size.width_pixels);
    window.ws_ypixel = static_cast<unsigned short>(size.height_pixels);
    return window;
  }

  [[noreturn]] void RunLeader(const std::string& program,
                              const std::vector<std::string>& environment) {
    ::close(master_);
    ::setsid();
    ::ioctl(terminal_, TIOCSCTTY, 0);
    // The program takes the foreground itself, from the background.
    ::signal(SIGTTOU, SIG_IGN);
    const pid_t child = ::fork();
    if (child == 0) {
      ::setpgid(0, 0);
      ::tcsetpgrp(terminal_, ::getpid());
      ::signal(SIGTTOU, SIG_DFL);
      ::dup2(terminal_, 0);
      ::dup2(terminal_, 1);
      ::dup2(terminal_, 2);
      if (terminal_ > 2) ::close(terminal_);
      std::vector<char*> env;
      env.reserve(environment.size() + 1);
      for (const std::string& entry : environment) env.push_back(const_cast<char*>(entry.c_str()));
      env.push_back(nullptr);
      char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
      ::execve(program.c_str(), argv, env.data());
      ::_exit(127);
    }
    ::setpgid(child, child);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  }

  void Read(int timeout_ms, std::size_t most = std::string::npos) {
    pollfd ready{.fd = master_, .events = POLLIN, .revents = 0};
    if (::poll(&ready, 1, timeout_ms) <= 0) return;
    char buffer[65536];
    std::size_t read_now = 0;
    while (read_now < most) {
      const ssize_t count = ::read(master_, buffer, std::min(sizeof buffer, most - read_now));
      if (count <= 0) break;
      output_.append(buffer, static_cast<std::size_t>(count));
      read_now += static_cast<std::size_t>(count);
    }
  }

  int master_ = -1;
  int terminal_ = -1;
  pid_t pid_ = -1;
  pid_t program_ = -1;
  bool ended_ = false;
  std::string output_;
};

}  // namespace app::test_terminal
