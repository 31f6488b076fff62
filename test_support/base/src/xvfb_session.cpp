#include "test_support/xvfb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <vector>

#include "test_support/child_process.h"

namespace test_support {

namespace {

// Starts Xvfb on display `number`: its process id once it takes
// connections, or -1 (the number is taken, or it did not start).
pid_t StartServer(const std::string& program, int number, int width, int height) {
  // Xvfb writes the number on the given descriptor once it is ready.
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) return -1;
  const std::string display = ":" + std::to_string(number);
  const std::string fd = std::to_string(display_pipe[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: the server stays as it is when its last client goes, between
  // one screenshot and the next.
  std::vector<const char*> argv = {
      program.c_str(), display.c_str(), "-displayfd", fd.c_str(), "-screen", "0",
      screen.c_str(),  "-nolisten",     "tcp",        "-noreset", nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    fcntl(display_pipe[1], F_SETFD, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(display_pipe[1]);
  if (pid < 0) {
    close(display_pipe[0]);
    return -1;
  }
  std::string written;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{display_pipe[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(display_pipe[0], &c, 1) != 1 || c == '\n') break;
    written += c;
  }
  close(display_pipe[0]);
  if (written == std::to_string(number)) return pid;
  kill(pid, SIGKILL);
  (void)WaitForExit(pid, std::chrono::seconds(10));
  return -1;
}

}  // namespace

XvfbSession::XvfbSession(int width, int height) {
  const std::optional<std::string> program = FindProgram("Xvfb");
  if (!program) return;
  // A number drawn from a wide range rather than the lowest free one: once
  // this server is gone, a client of the test that connects late must find
  // no server, not the next one started on this machine, which would get
  // the lowest free number.
  std::mt19937 draw(std::random_device{}());
  std::uniform_int_distribution<int> numbers(1000, 50000);
  for (int attempt = 0; attempt < 20 && pid_ <= 0; ++attempt) {
    const int number = numbers(draw);
    pid_ = StartServer(*program, number, width, height);
    if (pid_ > 0) display_ = ":" + std::to_string(number);
  }
}

XvfbSession::~XvfbSession() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  if (!WaitForExit(pid_, std::chrono::seconds(10))) {
    kill(pid_, SIGKILL);
    (void)WaitForExit(pid_, std::chrono::seconds(10));
  }
}

std::optional<std::string> XvfbSession::Shell(const std::string& command) const {
  ChildOptions options;
  options.program = "/bin/sh";
  options.arguments = {"-c", command};
  options.environment = {DisplaySetting()};
  options.timeout = std::chrono::seconds(20);
  const ChildResult result = RunChild(options);
  if (result.exit_status != 0) return std::nullopt;
  return result.output;
}

}  // namespace test_support
