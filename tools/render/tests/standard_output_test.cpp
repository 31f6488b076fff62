// diffraction-render's outputs that are not one target file: standard output
// that cannot be written, output paths checked before the computation, and a
// driver file that is a FIFO.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::render {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;
// Looks for its driver file in the working directory only.
const std::string kProgramWithDriverHere = DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE;
// Written into a file before a run and compared afterwards, so a renderer that truncates or
// overwrites that file shows up as a changed text.
const std::string kKept = "kept by the user\n";

// Lists the names directly inside the directory, without descending. The iterator's order is
// unspecified, so a set makes the result comparable with a literal. A symbolic link is listed
// under its own name, not its target's.
std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// Runs the renderer with its standard output on `out_fd` (-1: closed); its
// exit status and what it wrote to standard error.
std::pair<int, std::string> RunWithStandardOutput(const std::vector<std::string>& arguments,
                                                  int out_fd) {
  const test_support::TempDirectory scratch;
  const fs::path errors = scratch.path() / "errors.txt";
  // Standard error goes to a file rather than a pipe, so nothing has to drain it while the parent
  // waits for the exit.
  const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  test_support::ChildCommand command;
  command.program = kProgram;
  command.arguments = arguments;
  const pid_t pid = test_support::StartWithDescriptors(command, STDIN_FILENO, out_fd, err);
  // This closes only the parent's copies of the error file. `out_fd` stays open and belongs to the
  // caller, which closes it after the call.
  close(err);
  const std::optional<int> status = test_support::WaitForExit(pid, 60s);
  // -1 stands in when there is no exit status within the 60 seconds. It lies outside the 0 to 255
  // an exit status can take, so no expectation here can match it by accident. The file is read
  // before `scratch` is destroyed.
  return {status.value_or(-1), test_support::ReadFile(errors)};
}

// Each text meets three kinds of unwritable output in turn: a full device, a pipe without a reader
// and a closed descriptor. The first and last must give status 2 with the system's reason, the
// pipe a silent 141.
TEST(StandardOutput, EveryTextThatCannotBeWrittenIsExitTwoWithTheSystemsReason) {
  const test_support::TempDirectory scratch;
  const fs::path full = scratch.path() / "full";
  // Character device 1, 7 is Linux's /dev/full, where every write fails with "No space left on
  // device". Creating a device node needs privilege, so failure here only drops that part of the
  // test.
  const bool have_full = mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  const std::vector<std::vector<std::string>> texts = {
      {"--help"},
      {"--version"},
      {"--list-presets"},
      {"--wavelength", "100", "--distance", "50", "--preset", "single-slit"},
      {"--wavelength", "100", "--distance", "50", "--preset", "single-slit", "--field", "-"}};
  for (const auto& arguments : texts) {
    // First and last argument are enough to tell the cases apart: the two preset runs trace as
    // "--wavelength single-slit" and "--wavelength -", and a lone option appears twice, as "--help
    // --help".
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    if (have_full) {
      const int fd = open(full.c_str(), O_WRONLY);
      const auto [status, errors] = RunWithStandardOutput(arguments, fd);
      close(fd);
      EXPECT_EQ(status, 2);
      EXPECT_EQ(errors,
                "diffraction-render: cannot write standard output: No space left on device\n");
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Closing the read end before the child starts also means the child cannot inherit it and
    // count as a reader of its own pipe.
    close(pipe_ends[0]);  // the reader is gone before the first byte
    const auto [status, errors] = RunWithStandardOutput(arguments, pipe_ends[1]);
    close(pipe_ends[1]);
    // A reader that goes away is no failure to report (`| head`).
    EXPECT_EQ(status, 141);
    // 141 is 128 + 13, the shell's way of reporting a process ended by SIGPIPE.
    EXPECT_EQ(errors, "");

    const auto [closed_status, closed_errors] = RunWithStandardOutput(arguments, -1);
    EXPECT_EQ(closed_status, 2);
    EXPECT_EQ(closed_errors,
              "diffraction-render: cannot write standard output: Bad file descriptor\n");
  }
  // GTEST_SKIP returns from the test, so it comes after the loop, when the pipe and closed-output
  // checks have run for every text.
  if (!have_full)
    GTEST_SKIP() << "mknod is not permitted here; only the pipe and the closed output ran";
}

// `| head -c 1`: the reader takes a byte and goes; the run ends quietly,
// whatever it was writing to standard output.
TEST(StandardOutput, AReaderThatGoesAwayEndsTheRunQuietly) {
  const std::vector<std::string> run = {"--wavelength", "100",      "--distance",
                                        "50",           "--preset", "ring"};
  // The last case reaches standard output by a path name instead of "-", and must end the same way
  // as the others.
  for (const std::vector<std::string>& output :
       std::vector<std::vector<std::string>>{{"--field", "-"},
                                             {"--png", "-", "--scale", "8"},
                                             {"--figure", "-", "--format", "svg"},
                                             {"--field", "/dev/stdout"}}) {
    SCOPED_TRACE(output.front() + " " + output[1]);
    std::vector<std::string> arguments = run;
    arguments.insert(arguments.end(), output.begin(), output.end());
    int pipe_ends[2];
    // The read end is still open here when the child starts. Without O_CLOEXEC the child would
    // keep a copy, the pipe would still have a reader after the parent closes its end, and no
    // write would fail.
    ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC), 0);
    const test_support::TempDirectory scratch;
    const fs::path errors = scratch.path() / "errors.txt";
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    test_support::ChildCommand command;
    command.program = kProgram;
    command.arguments = arguments;
    const pid_t pid = test_support::StartWithDescriptors(command, STDIN_FILENO, pipe_ends[1], err);
    close(err);
    // With the parent's write end gone, a child that exits without writing gives the read below an
    // end of file, and the test fails instead of hanging.
    close(pipe_ends[1]);
    char byte = 0;
    // Blocks until output has begun, so the reader leaves in mid-run. Each output has to exceed
    // what the pipe can buffer, or the child could finish before the close and exit normally.
    EXPECT_EQ(read(pipe_ends[0], &byte, 1), 1);
    close(pipe_ends[0]);
    EXPECT_EQ(test_support::WaitForExit(pid, 60s), 141);
    EXPECT_EQ(test_support::ReadFile(errors), "");
  }
}

TEST(OutputPaths, AreCheckedBeforeTheComputation) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  test_support::WriteFile(dir / "kept.csv", kKept);
  // The target is relative and resolves against the link's own directory, so link.png and kept.csv
  // are two names for one file.
  fs::create_symlink("kept.csv", dir / "link.png");
  struct Case {
    std::vector<std::string> outputs;
    std::string message;
  };
  // The clashes cover equal spelling, a symbolic link and a "." component. Neither a.png nor f.svg
  // exists beforehand, so those matches cannot depend on comparing existing files. Paths below
  // kept.csv fail because it is a regular file, not a directory.
  const std::vector<Case> cases = {
      {{"--png", (dir / "same.png").string(), "--field", (dir / "same.png").string()},
       "name the same file"},
      {{"--png", (dir / "link.png").string(), "--field", (dir / "kept.csv").string()},
       "name the same file"},
      {{"--png", (dir / "a.png").string(), "--field", (dir / "." / "a.png").string()},
       "name the same file"},
      {{"--png", (dir / "no-such-dir" / "a.png").string()}, "No such file or directory"},
      {{"--png", (dir / "a.png").string(), "--field", (dir / "kept.csv" / "x").string()},
       "Not a directory"},
      {{"--png", (dir / "f.png").string(), "--figure", (dir / "f.png").string()},
       "name the same file"},
      {{"--figure", (dir / "kept.csv" / "x.svg").string()}, "Not a directory"},
      {{"--field", (dir / "f.svg").string(), "--figure", (dir / "." / "f.svg").string()},
       "name the same file"},
      {{"--figure", (dir / "no-such-dir" / "f.svg").string()}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    // The zero wavelength is deliberate: it makes the computation itself fail with a different
    // status, so the order of the two checks can be seen from outside.
    std::vector<std::string> arguments = {"--wavelength", "0",        "--distance",
                                          "50",           "--preset", "single-slit"};
    arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
    test_support::ChildOptions options;
    options.program = kProgram;
    options.arguments = arguments;
    const auto run = test_support::RunChild(options);
    // 2, not the 200 the computation would meet: it never started.
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
  // All cases share one directory, so a single look at the end catches a file left by any of them,
  // such as an a.png created before the bad --field path was noticed.
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"kept.csv", "link.png"}));
  EXPECT_EQ(test_support::ReadFile(dir / "kept.csv"), kKept);
}

// No driver file where it is looked for, or a FIFO in its place: one line
// on standard error naming the places, at once, whatever the outputs.
TEST(DriverFile, MissingIsOneLineNamingWhereItWasLookedFor) {
  for (const bool fifo : {false, true}) {
    for (const std::vector<std::string>& output :
         std::vector<std::vector<std::string>>{{}, {"--field", "-"}, {"--figure", "f.svg"}}) {
      SCOPED_TRACE((fifo ? "a FIFO " : "nothing ") + (output.empty() ? "" : output.front()));
      // A fresh directory for each combination keeps a FIFO or an output from one run out of the
      // next one's listing.
      const test_support::TempDirectory scratch;
      if (fifo) {
        ASSERT_EQ(mkfifo((scratch.path() / "EGAVGA.BGI").c_str(), 0600), 0);
      }
      test_support::ChildOptions options;
      options.program = kProgramWithDriverHere;
      options.arguments = {"--wavelength", "100", "--distance", "50", "--preset", "single-slit"};
      options.arguments.insert(options.arguments.end(), output.begin(), output.end());
      options.working_directory = scratch.path().string();
      // Opening a FIFO for reading normally blocks until a writer appears, and none ever does
      // here. The timeout turns such a hang into a failed `timed_out` check.
      options.timeout = 10s;
      const auto run = test_support::RunChild(options);
      EXPECT_FALSE(run.timed_out);
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(run.output, "");
      EXPECT_EQ(run.errors,
                "diffraction-render: no graphics driver file: looked for EGAVGA.BGI in the "
                "working directory\n");
      // The relative f.svg would land in this directory, so the listing also proves that no figure
      // was started. The FIFO itself must still be there.
      EXPECT_EQ(Entries(scratch.path()),
                fifo ? std::set<std::string>{"EGAVGA.BGI"} : std::set<std::string>{});
    }
  }
}

// A driver file that is there but not valid stops the run with the graphics
// stop's report: on standard output as the program writes it, on standard
// error when standard output carries the data.
TEST(DriverFile, NotValidIsReportedApartFromTheData) {
  for (const bool data : {false, true}) {
    SCOPED_TRACE(data ? "--field -" : "a summary");
    const test_support::TempDirectory scratch;
    // The file exists and is a regular one, so the lookup succeeds and the run fails on its
    // contents instead.
    test_support::WriteFile(scratch.path() / "EGAVGA.BGI", "not a driver\n");
    test_support::ChildOptions options;
    options.program = kProgramWithDriverHere;
    options.arguments = {"--wavelength", "100", "--distance", "50", "--preset", "single-slit"};
    if (data) options.arguments.insert(options.arguments.end(), {"--field", "-"});
    options.working_directory = scratch.path().string();
    options.timeout = 10s;
    const auto run = test_support::RunChild(options);
    EXPECT_EQ(run.exit_status, 1);
    const std::string report = "BGI Error: Graphics not initialized (use InitGraph)";
    // The report moves with `data`: in standard output for the summary run, in standard error with
    // "--field -". Only a part is matched, so text around it may vary.
    EXPECT_NE((data ? run.errors : run.output).find(report), std::string::npos)
        << run.output << run.errors;
    // The other stream must be completely empty. With "--field -" that means not one byte of data
    // or report reaches standard output.
    EXPECT_EQ((data ? run.output : run.errors), "");
  }
}

}  // namespace
}  // namespace tools::render
