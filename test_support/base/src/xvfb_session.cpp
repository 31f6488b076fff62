#include "test_support/xvfb_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "test_support/child_process.h"

namespace test_support {

XvfbSession::XvfbSession(int width, int height) {
  const std::optional<std::string> program = FindProgram("Xvfb");
  if (!program) return;
  // Xvfb picks a free display and writes its number on the given descriptor.
  int display_pipe[2];
  if (pipe2(display_pipe, O_CLOEXEC) != 0) return;
  const std::string fd = std::to_string(display_pipe[1]);
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  // -noreset: the server stays as it is when its last client goes, between
  // one screenshot and the next.
  std::vector<const char*> argv = {program->c_str(), "-displayfd", fd.c_str(), "-screen",  "0",
                                   screen.c_str(),   "-nolisten",  "tcp",      "-noreset", nullptr};
  pid_ = fork();
  if (pid_ == 0) {
    fcntl(display_pipe[1], F_SETFD, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    execv(argv[0], const_cast<char* const*>(argv.data()));
    _exit(127);
  }
  close(display_pipe[1]);
  if (pid_ < 0) {
    close(display_pipe[0]);
    return;
  }
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{display_pipe[0], POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(display_pipe[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(display_pipe[0]);
  if (!number.empty()) display_ = ":" + number;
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
