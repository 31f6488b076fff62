// The built program and its keeper when the X server goes away at any moment
// of a run: while the window is made, while the run goes on, while the
// keeper takes over. Every process ends by itself, none by a crash, and the
// kept picture's window costs no more than a still picture needs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::string kLeakSuppressions =
    "LSAN_OPTIONS=print_suppressions=0:suppressions=" DIFFRACTION_TEST_LSAN_SUPPRESSIONS;

using Ending = test_support::ProcessEnding;

std::string Describe(const Ending& ending) {
  if (WIFSIGNALED(ending.status)) {
    return "pid " + std::to_string(ending.pid) + " killed by " + strsignal(WTERMSIG(ending.status));
  }
  return "pid " + std::to_string(ending.pid) + " exit " +
         std::to_string(WEXITSTATUS(ending.status));
}

// The program with `session` as its standard input on `display`, and every
// process it leaves behind (the keeper, which leaves the program's session):
// a child of the test becomes their subreaper, so that each one's end is
// seen. The X server is ended `delay` after the start. The program's ending
// comes first.
std::vector<Ending> RunAndEndTheDisplay(std::unique_ptr<test_support::XvfbSession> x,
                                        const std::string& work, Clock::duration delay) {
  const std::string program = DIFFRACTION_PROGRAM;
  const std::string display = "DISPLAY=" + x->display();
  const std::string input = work + "/session.txt";
  const std::string output = work + "/output.txt";
  test_support::ChildCommand command;
  command.program = program;
  command.environment = {display, "SDL_AUDIODRIVER=dummy", kLeakSuppressions, "PATH=/usr/bin:/bin"};
  command.passed_through = {};
  command.working_directory = work;
  const int in = open(input.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const test_support::ReapedStart started =
      test_support::StartUnderSubreaper(command, in, out, out);
  close(in);
  close(out);
  if (started.reaper < 0) return {};
  const pid_t reaper = started.reaper;
  const int report = started.endings;
  std::this_thread::sleep_for(delay);
  x.reset();

  std::vector<Ending> endings;
  const auto deadline = Clock::now() + 30s;
  while (Clock::now() < deadline) {
    pollfd ready{report, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    Ending ending;
    if (read(report, &ending, sizeof ending) != static_cast<ssize_t>(sizeof ending)) break;
    endings.push_back(ending);
  }
  close(report);
  if (!test_support::WaitForExit(reaper, 1s)) {
    kill(reaper, SIGKILL);
    (void)test_support::WaitForExit(reaper, 10s);
    ADD_FAILURE() << "a process of the run outlived its display by 30 seconds";
  }
  return endings;
}

// A run of the whole session (the cells, then "k") with the X server killed
// at moments spread over the run's first 300 ms: the program ends with its
// own status (0 when it was done, 1 when there was no display to start
// with, 255 when the display went during the run), and the keeper ends
// without a crash.
TEST(ProgramWithoutItsDisplay, NoProcessOfTheRunCrashesWhenTheXServerGoesAway) {
  TEST_SUPPORT_NEED_PROGRAMS({"Xvfb"});
  constexpr int kRuns = 30;
  int crashes = 0;
  for (int run = 0; run < kRuns; ++run) {
    const test_support::TempDirectory scratch;
    const std::string work = scratch.path().string();
    test_support::WriteFile(work + "/session.txt", "100 50\n" + std::string(400, ' ') + "k");
    auto x = std::make_unique<test_support::XvfbSession>(1024, 768);
    ASSERT_TRUE(x->Started());
    const auto delay = std::chrono::milliseconds(run * 300 / kRuns + std::rand() % 10);
    const std::vector<Ending> endings = RunAndEndTheDisplay(std::move(x), work, delay);
    ASSERT_FALSE(endings.empty());
    std::string all;
    for (const Ending& ending : endings) all += Describe(ending) + "; ";
    for (const Ending& ending : endings) {
      if (WIFSIGNALED(ending.status)) ++crashes;
      EXPECT_TRUE(WIFEXITED(ending.status))
          << "X server killed after " << delay.count() << " ms: " << all
          << test_support::ReadFile(work + "/output.txt");
    }
    if (WIFEXITED(endings.front().status)) {
      const int status = WEXITSTATUS(endings.front().status);
      EXPECT_TRUE(status == 0 || status == 1 || status == 255)
          << "X server killed after " << delay.count() << " ms: " << all;
    }
  }
  EXPECT_EQ(crashes, 0) << "of " << kRuns << " runs";
}

// The kept picture's window draws without GL: one thread, no GL library
// loaded, a few megabytes.
TEST(ProgramWithoutItsDisplay, TheKeptPictureCostsOneThreadAndNoGl) {
  TEST_SUPPORT_NEED_PROGRAMS({"Xvfb", "xdotool"});
  const test_support::XvfbSession x(1024, 768);
  ASSERT_TRUE(x.Started());
  test_support::ChildOptions options;
  options.program = DIFFRACTION_PROGRAM;
  options.environment = {x.DisplaySetting(), "SDL_AUDIODRIVER=dummy", kLeakSuppressions};
  options.working_directory = test_support::MakeTempDirectory();
  options.input = {{"100 50\n" + std::string(400, ' ') + "k"}};
  const auto run = test_support::RunChild(options);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto window = x.Shell("xdotool search --sync --onlyvisible --name diffraction");
  ASSERT_TRUE(window.has_value());
  const auto pid = x.Shell("xdotool getwindowpid " + window->substr(0, window->find('\n')));
  ASSERT_TRUE(pid.has_value());
  const std::string proc = "/proc/" + std::to_string(std::atoi(pid->c_str()));

  const std::string maps = test_support::ReadFile(proc + "/maps");
  ASSERT_FALSE(maps.empty());
  for (const char* library : {"libGL", "libEGL", "_dri.so", "libgallium"}) {
    EXPECT_EQ(maps.find(library), std::string::npos) << "the keeper loaded " << library;
  }
  std::istringstream status(test_support::ReadFile(proc + "/status"));
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("Threads:", 0) == 0) {
      EXPECT_EQ(std::atoi(line.c_str() + 8), 1) << "the keeper runs threads";
    }
  }
}

// DISPLAY names a server that is not there, and nothing tells where a
// Wayland desktop would be: the probe fails without a word, and the run goes
// on as without a display (here: no terminal either, so the graphics
// message and status 1).
TEST(ProgramWithoutItsDisplay, AFailedDisplayProbeSaysNothing) {
  TEST_SUPPORT_NEED_PROGRAMS({"Xvfb"});
  std::string dead;
  {
    const test_support::XvfbSession x(320, 240);
    ASSERT_TRUE(x.Started());
    dead = x.DisplaySetting();
  }
  test_support::ChildOptions options;
  options.program = DIFFRACTION_PROGRAM;
  options.environment = {dead, "SDL_AUDIODRIVER=dummy", kLeakSuppressions};
  options.working_directory = test_support::MakeTempDirectory();
  options.input = {{"100 50\n"}};
  const auto run = test_support::RunChild(options);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("BGI Error: Graphics not initialized (use InitGraph)"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(run.errors, "");
}

}  // namespace
