// diffraction-render's standard descriptors as it is given them: named,
// closed, appending, or non-blocking with a slow reader.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render_child.h"
#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::render {
namespace {

// A descriptor the run is given by name (/dev/stdout, /dev/fd/1) is written
// as it is: a closed one, held by a stand-in that takes nothing, fails like
// `-`; one opened to append gets the output after what it holds.
TEST(GivenDescriptors, AreWrittenAsTheyAre) {
  const test_support::TempDirectory scratch;
  for (const auto& [option, path] :
       std::vector<std::pair<std::string, std::string>>{{"--field", "/dev/stdout"},
                                                        {"--field", "/dev/fd/1"},
                                                        {"--field", "-"},
                                                        {"--png", "-"}}) {
    SCOPED_TRACE(
        std::string(option).append(" ").append(path).append(" with standard output closed"));
    Start start;
    start.errors = scratch.path() / "errors.txt";
    start.output = -1;
    EXPECT_EQ(ExitStatus(Reap(StartChild(With(kRun, {option, path}), start))), 2);
    const std::string shown = path == "-" ? "standard output" : path;
    EXPECT_EQ(test_support::ReadFile(start.errors),
              "diffraction-render: cannot write " + shown + ": Bad file descriptor\n");
  }
  const fs::path log = scratch.path() / "log.csv";
  test_support::WriteFile(log, kKept);
  const int appending = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  start.output = appending;
  EXPECT_EQ(ExitStatus(Reap(StartChild(With(kRun, {"--field", "/dev/stdout"}), start))), 0)
      << test_support::ReadFile(start.errors);
  close(appending);
  EXPECT_TRUE(test_support::ReadFile(log) == kKept + Expected(kRun, "--field", "target.csv"));
}

// Standard output set non-blocking, as some programs leave a pipe they
// share: a reader that takes its time gets everything.
TEST(NonBlockingOutput, ASlowReaderGetsEverything) {
  const test_support::TempDirectory scratch;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  start.output = ends[1];
  const pid_t pid = StartChild(With(kRun, {"--field", "-"}), start);
  close(ends[1]);
  std::this_thread::sleep_for(300ms);  // the pipe fills and stays full a while
  std::string received;
  char buffer[4096];
  for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    ASSERT_GT(got, 0) << std::strerror(errno);
    received.append(buffer, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(1ms);
  }
  close(ends[0]);
  EXPECT_EQ(ExitStatus(Reap(pid)), 0) << test_support::ReadFile(start.errors);
  const std::string expected = Expected(kRun, "--field", "target.csv");
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

}  // namespace
}  // namespace tools::render
