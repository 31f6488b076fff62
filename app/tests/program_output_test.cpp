// The built program writing to an output that does not simply take its
// bytes: a pipe whose reader is gone, a non-blocking pipe that is full. The
// console's writing cannot fail, so neither changes how the run ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "program_texts.h"
#include "test_support/child_process.h"
#include "test_support/files.h"

namespace {

using namespace std::chrono_literals;

const std::string kPromptWavelength = app::test_texts::kPromptWavelength + "\r\n";
const std::string kPromptDistance = app::test_texts::kPromptDistance + "\r\n";
const std::string kNumbers = "100\n50\n";

// Starts the program under SDL's offscreen driver with the session file as
// standard input and `output` as standard output; the signals at their
// defaults, as a shell starts a pipeline.
pid_t StartProgram(const std::string& session_file, int output) {
  const int input = open(session_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return -1;
  test_support::ChildCommand command;
  command.program = DIFFRACTION_PROGRAM;
  command.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  command.passed_through = {};
  const pid_t pid = test_support::StartWithDescriptors(command, input, output, STDERR_FILENO);
  close(input);
  return pid;
}

struct SessionCase {
  const char* name;
  std::string session;
  int status;
};

const SessionCase kSessions[] = {
    {"normal run", kNumbers + std::string(400, ' ') + "k", 0},
    {"every cell opaque", kNumbers + std::string(400, 'x') + "k", 200},
};

// `program < session | head -c 10`: what cannot be written is lost, and the
// run ends with its own status, not at the broken pipe.
TEST(ProgramOutput, AClosedPipeLosesTheTextAndTheRunEndsWithItsOwnStatus) {
  const test_support::TempDirectory scratch;
  for (const SessionCase& c : kSessions) {
    const std::string session = (scratch.path() / "session").string();
    test_support::WriteFile(session, c.session);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
    close(ends[0]);  // the reader is gone before the first prompt
    const pid_t pid = StartProgram(session, ends[1]);
    close(ends[1]);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(test_support::WaitForExit(pid, 60s), c.status) << c.name;
  }
}

// A non-blocking standard output that is full at first: the text waits
// until it can be written instead of being dropped.
TEST(ProgramOutput, ANonBlockingOutputGetsEveryLineOnceItIsRead) {
  const test_support::TempDirectory scratch;
  const std::string session = (scratch.path() / "session").string();
  test_support::WriteFile(session, kSessions[1].session);
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  const std::string filler(4096, '.');
  std::size_t filled = 0;
  for (ssize_t n = 0; (n = write(ends[1], filler.data(), filler.size())) > 0;) {
    filled += static_cast<std::size_t>(n);
  }
  const pid_t pid = StartProgram(session, ends[1]);
  close(ends[1]);
  ASSERT_GT(pid, 0);
  // Time for the program to meet the full pipe before anything is read.
  std::this_thread::sleep_for(500ms);
  std::string output;
  char buffer[65536];
  for (ssize_t n = 0; (n = read(ends[0], buffer, sizeof buffer)) > 0;) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(ends[0]);
  EXPECT_EQ(test_support::WaitForExit(pid, 60s), 200);
  ASSERT_GE(output.size(), filled);
  EXPECT_EQ(output.substr(filled), kPromptWavelength + "100\r\n" + kPromptDistance +
                                       "50\r\nRuntime error 200 at 0005:0002.\r\n");
}

}  // namespace
