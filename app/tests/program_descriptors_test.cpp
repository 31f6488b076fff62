// The program started with standard output and standard error closed: the
// window's connection to the X server does not take their numbers, so the
// run's report cannot land in it; writes to them fail instead.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "test_support/child_process.h"
#include "test_support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::string Link(pid_t pid, int fd) {
  std::error_code error;
  return fs::read_symlink("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd), error)
      .string();
}

bool HasSocket(pid_t pid) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    std::error_code link_error;
    if (fs::read_symlink(entry.path(), link_error).string().starts_with("socket:")) return true;
  }
  return false;
}

TEST(ProgramDescriptors, ClosedOutputsAreHeldBeforeTheWindowConnects) {
  TEST_SUPPORT_NEED_PROGRAMS({"Xvfb"});
  const test_support::XvfbSession x(1280, 1024);
  ASSERT_TRUE(x.Started());
  int input[2];
  ASSERT_EQ(pipe2(input, O_CLOEXEC), 0);
  std::string display = x.DisplaySetting();
  std::string audio = "SDL_AUDIODRIVER=dummy";
  std::string leaks =
      "LSAN_OPTIONS=print_suppressions=0:suppressions=" DIFFRACTION_TEST_LSAN_SUPPRESSIONS;
  char program[] = DIFFRACTION_PROGRAM;
  char* argv[] = {program, nullptr};
  char* envp[] = {display.data(), audio.data(), leaks.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    execve(program, argv, envp);
    _exit(127);
  }
  close(input[0]);
  // The numbers: the window opens and waits for the barrier's keys.
  ASSERT_EQ(write(input[1], "100 50\n", 7), 7);
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!HasSocket(pid) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  EXPECT_TRUE(HasSocket(pid)) << "no connection to the X server";
  EXPECT_EQ(Link(pid, STDOUT_FILENO), "/dev/null");
  EXPECT_EQ(Link(pid, STDERR_FILENO), "/dev/null");
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  close(input[1]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 255) << status;
}

}  // namespace
