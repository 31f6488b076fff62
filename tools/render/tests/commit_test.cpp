// diffraction-render's commit of its outputs: a rename that fails, and an
// output that is one of the run's own inputs.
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

// A rename that fails (the system refuses it) after another has been made:
// the run says which outputs are in place, and leaves no temporary file.
TEST(Commit, AFailedRenameSaysWhatIsWrittenAlready) {
  // The failing rename is made by strace's fault injection, so the test depends on that program
  // being there.
  TEST_SUPPORT_NEED_PROGRAMS({"strace"});
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  const std::string kinds[] = {"target.png", "target.csv", "target.svg"};
  // Old contents in each target let the checks below tell a replaced file from one left alone.
  for (const std::string& name : kinds) test_support::WriteFile(out / name, kKept);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  // strace makes the second rename call return ENOSPC without carrying it out. The renames follow
  // the order picture, field, figure: the first succeeds, the second fails and the third must not
  // be made.
  const Traced traced =
      StartTraced("rename,renameat,renameat2", "error=ENOSPC", "2",
                  With(kRun, {"--png", (out / kinds[0]).string(), "--field",
                              (out / kinds[1]).string(), "--figure", (out / kinds[2]).string()}),
                  start, scratch.path() / "trace.txt");
  // strace ends with the exit status of the program it ran, so reaping the tracer gives the
  // renderer's own status.
  EXPECT_EQ(ExitStatus(Reap(traced.tracer)), 2);
  EXPECT_EQ(test_support::ReadFile(start.errors),
            "diffraction-render: cannot write " + (out / kinds[1]).string() +
                ": No space left on device (" + (out / kinds[0]).string() + " written already)\n");
  // Compared inside EXPECT_TRUE so that a mismatch does not print the picture's bytes.
  EXPECT_TRUE(test_support::ReadFile(out / kinds[0]) == Expected(kRun, "--png", "target.png"));
  EXPECT_EQ(test_support::ReadFile(out / kinds[1]), kKept);
  EXPECT_EQ(test_support::ReadFile(out / kinds[2]), kKept);
  // A temporary file left behind would be a fourth entry.
  EXPECT_EQ(Entries(out).size(), 3U);
}

// An output that is one of the run's inputs is refused before the
// computation (the wavelength 0 would stop it with 200), and the input stays.
TEST(InputsAsOutputs, AreRefusedBeforeTheComputation) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;  // "@" stands for the scratch directory
    std::string program = kProgram;
    bool aperture_on_standard_input = false;
  };
  // Each case reaches an input by another route: the same path, a symbolic link, an open
  // descriptor, a sheet of a sweep, or the driver file that the program finds by itself.
  const std::vector<Case> cases = {
      {"the barrier file as the field", {"--aperture", "@/b.svg", "--field", "@/b.svg"}},
      {"the barrier file through a link", {"--aperture", "@/b.svg", "--png", "@/link.png"}},
      {"the compared barrier as the picture",
       {"--preset", "single-slit", "--compare", "@/b.svg", "--figure", "@/f.svg", "--png",
        "@/link.png"}},
      {"standard input's file as the field",
       {"--aperture", "-", "--field", "@/b.svg"},
       kProgram,
       true},
      {"the barrier file as a sheet",
       {"--aperture", "@/b.svg", "--sweep", "distance=20:30:5", "--figure", "@/b.svg"}},
      {"the driver file as the picture",
       {"--preset", "single-slit", "--png", "EGAVGA.BGI.png"},
       DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE},
      {"the driver file as a sheet",
       {"--preset", "single-slit", "--sweep", "distance=20:30:5", "--figure", "@/EGAVGA.BGI.svg"},
       DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE},
  };
  std::string barrier;
  for (int row = 0; row < 20; ++row) barrier += "#########..#########\n";
  const std::string driver = test_support::ReadFile(DIFFRACTION_TEST_DRIVER_DIR "/EGAVGA.BGI");
  ASSERT_FALSE(driver.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh directory for each case, so an input overwritten in one cannot affect the next.
    const test_support::TempDirectory scratch;
    const fs::path& dir = scratch.path();
    test_support::WriteFile(dir / "b.svg", barrier);
    // The relative target is resolved from the link's own directory, so it leads to the barrier
    // file beside it.
    fs::create_symlink("b.svg", dir / "link.png");
    // The driver file the program that looks in its working directory reads.
    test_support::WriteFile(dir / "EGAVGA.BGI", driver);
    fs::create_symlink("EGAVGA.BGI", dir / "EGAVGA.BGI.svg");
    fs::create_symlink("EGAVGA.BGI", dir / "EGAVGA.BGI.png");
    std::vector<std::string> arguments = {"--wavelength", "0"};
    // The sweeps here vary the distance themselves, so a fixed one is added only to the other
    // cases.
    if (std::find(c.arguments.begin(), c.arguments.end(), "--sweep") == c.arguments.end()) {
      arguments.insert(arguments.end(), {"--distance", "50"});
    }
    for (const std::string& argument : c.arguments) {
      std::string filled = argument;
      // Only the "@" is dropped and the slash stays: with the directory /tmp/x, "@/b.svg" becomes
      // "/tmp/x/b.svg". Arguments such as "-" pass unchanged.
      if (filled.starts_with("@")) filled = dir.string() + filled.substr(1);
      arguments.push_back(filled);
    }
    Start start;
    start.program = c.program;
    start.errors = dir / "errors.txt";
    // The driver lookup and the relative output name "EGAVGA.BGI.png" both depend on this working
    // directory.
    start.working_path = {dir.string()};
    if (c.aperture_on_standard_input) {
      // The run gets "-" and a descriptor here, so it has no input path to compare with the
      // output's.
      start.input = open((dir / "b.svg").c_str(), O_RDONLY | O_CLOEXEC);
    }
    const pid_t pid = StartChild(arguments, start);
    if (start.input >= 0) close(start.input);
    // A status of 2 rather than 200 shows that the refusal came before the wavelength was looked
    // at.
    EXPECT_EQ(ExitStatus(Reap(pid)), 2);
    const std::string message = test_support::ReadFile(start.errors);
    EXPECT_NE(message.find("name the same file"), std::string::npos) << message;
    EXPECT_EQ(test_support::ReadFile(dir / "b.svg"), barrier);
    EXPECT_TRUE(test_support::ReadFile(dir / "EGAVGA.BGI") == driver);
    // The exact set also shows that no temporary file, sheet or other output such as f.svg was
    // made; errors.txt is the child's standard error.
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"EGAVGA.BGI", "EGAVGA.BGI.png", "EGAVGA.BGI.svg",
                                                   "b.svg", "errors.txt", "link.png"}));
  }
}

}  // namespace
}  // namespace tools::render
