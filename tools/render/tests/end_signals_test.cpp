// diffraction-render stopped by a signal: during the run, while the temporary
// file is made and during the commit.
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

// The signals a user sends to stop a run end it as the signal does, with
// nothing left and no core; one the run was started with ignoring (nohup)
// stays ignored.
TEST(EndSignals, EndTheRunCleanlyOrStayIgnored) {
  struct Case {
    int signal_number;
    bool ignored_at_start;
  };
  for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false},
                       Case{SIGQUIT, false}, Case{SIGUSR1, false}, Case{SIGALRM, false},
                       Case{SIGXCPU, false}, Case{SIGHUP, true}, Case{SIGQUIT, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) +
                 (c.ignored_at_start ? ", ignored at the start" : ""));
    const test_support::TempDirectory scratch;
    const fs::path out = scratch.path() / "out";
    const fs::path run = scratch.path() / "run";  // where a core would be written
    fs::create_directory(out);
    fs::create_directory(run);
    Start start;
    start.errors = scratch.path() / "errors.txt";
    start.working_path = {run.string()};
    start.core_files = true;
    if (c.ignored_at_start) start.ignored = {c.signal_number};
    const pid_t pid = StartChild(With(kSlowRun, {"--field", (out / "target.csv").string()}), start);
    // Halfway: once the temporary file is there.
    EXPECT_TRUE(WaitFor([&] { return !Entries(out).empty(); }));
    kill(pid, c.signal_number);
    const std::optional<int> status = Reap(pid);
    ASSERT_TRUE(status.has_value());
    if (c.ignored_at_start) {
      EXPECT_EQ(ExitStatus(status), 0) << test_support::ReadFile(start.errors);
      EXPECT_EQ(Entries(out), std::set<std::string>{"target.csv"});
    } else {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number)
          << ExitStatus(status);
      EXPECT_FALSE(WCOREDUMP(*status));
      EXPECT_TRUE(Entries(out).empty());
      EXPECT_TRUE(Entries(run).empty());
    }
  }
}

// A signal while the temporary file is being made (every file opening
// held as it returns, the signal sent once the file is there) is taken by
// the thread that notes it, and the file goes.
TEST(EndSignals, WhileTheTemporaryFileIsMadeLeaveNothing) {
  TEST_SUPPORT_NEED_PROGRAMS({"strace"});
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  // The fast kernel: its threads are running when the outputs are opened.
  const Traced traced = StartTraced("openat", "delay_exit=300000", "1+",
                                    With(kRun, {"--field", (out / "target.csv").string()}), start,
                                    scratch.path() / "trace.txt");
  ASSERT_GT(traced.renderer, 0);
  // Every opening before it is held too: a sanitized build makes many.
  EXPECT_TRUE(WaitFor([&] { return !Entries(out).empty(); }, 60s));
  kill(traced.renderer, SIGINT);
  EXPECT_EQ(ExitStatus(Reap(traced.tracer)), 128 + SIGINT) << test_support::ReadFile(start.errors);
  EXPECT_TRUE(Entries(out).empty());
}

// The outputs are committed as a whole: a signal during the renames waits
// for the last, and the run then ends with 0, every file new.
TEST(EndSignals, DuringTheCommitWaitForItsEnd) {
  TEST_SUPPORT_NEED_PROGRAMS({"strace"});
  const std::string kinds[] = {"target.png", "target.csv", "target.svg"};
  const std::string expected[] = {Expected(kRun, "--png", "target.png"),
                                  Expected(kRun, "--field", "target.csv"),
                                  Expected(kRun, "--figure", "target.svg")};
  for (const int held : {1, 2, 3}) {
    SCOPED_TRACE("the signal during rename " + std::to_string(held) + " of 3");
    const test_support::TempDirectory scratch;
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    for (const std::string& name : kinds) test_support::WriteFile(out / name, kKept);
    Start start;
    start.errors = scratch.path() / "errors.txt";
    const Traced traced =
        StartTraced("rename,renameat,renameat2", "delay_enter=700000", std::to_string(held),
                    With(kRun, {"--png", (out / kinds[0]).string(), "--field",
                                (out / kinds[1]).string(), "--figure", (out / kinds[2]).string()}),
                    start, scratch.path() / "trace.txt");
    ASSERT_GT(traced.renderer, 0);
    EXPECT_TRUE(WaitFor([&] {
      const long call = HeldSystemCall(traced.renderer);
      return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
    }));
    kill(traced.renderer, SIGTERM);
    EXPECT_EQ(ExitStatus(Reap(traced.tracer)), 0) << test_support::ReadFile(start.errors);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(test_support::ReadFile(out / kinds[k]) == expected[k]) << kinds[k] << " is old";
    }
    EXPECT_EQ(Entries(out).size(), 3U);
  }
}

}  // namespace
}  // namespace tools::render
