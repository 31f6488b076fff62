// Child processes for the tests that run built programs: run to completion
// with scripted standard input, or interactively with line reads.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace test_support {

// The names a child gets from the test's own environment unless its command
// gives them: enough to find programs, reach a display and keep the
// sanitizers' settings.
std::vector<std::string> DefaultPassedThrough();

// What to start. The environment is clean apart from `environment` and the
// names in `passed_through`, so a test's result does not hang on the shell it
// was started from.
struct ChildCommand {
  std::string program;  // a path; not looked up on PATH (see FindProgram)
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value"
  std::vector<std::string> passed_through = DefaultPassedThrough();
  std::string working_directory;  // empty: the test's own
  // Entered one name at a time after working_directory, for a working
  // directory deeper than one path the system takes.
  std::vector<std::string> working_path;
};

// How StartWithDescriptors starts a child beyond its command: its limits and
// the signals it starts with ignoring (as nohup leaves them).
struct ChildStart {
  std::optional<rlim_t> file_size_limit;  // RLIMIT_FSIZE, in bytes
  bool core_files = false;                // RLIMIT_CORE lifted
  std::vector<int> ignored_signals;
};

// A piece of standard input, written after a pause.
struct InputChunk {
  std::string bytes;
  std::chrono::milliseconds pause_before{0};
};

struct ChildOptions : ChildCommand {
  std::vector<InputChunk> input;
  bool close_input = true;  // end of file after the last chunk
  // Only a guard against a run that never ends: a sanitized build on a
  // loaded machine takes many times its usual time.
  std::chrono::milliseconds timeout{300000};
};

struct ChildResult {
  int exit_status = -1;  // -1 when killed by a signal or the timeout
  int signal = 0;
  bool timed_out = false;
  std::string output;  // standard output
  std::string errors;  // standard error
};

// Runs the child to its end, or kills it at the timeout. Throws
// std::runtime_error when it cannot be started at all.
ChildResult RunChild(const ChildOptions& options);

// The same for the common case: the program with its arguments and the whole
// of `input` (none when empty) as its standard input.
ChildResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input = "");

// Starts the child with its standard input, output and error on the given
// descriptors (-1: closed), every signal at its default but those `start`
// ignores and none blocked, as a shell starts a pipeline; the descriptors stay
// the caller's. Its process id, or -1 when it cannot be started. WaitForExit
// reaps it.
pid_t StartWithDescriptors(const ChildCommand& command, int input, int output, int errors,
                           const ChildStart& start = {});

// A process of a started run and how it ended, as waitpid gives it.
struct ProcessEnding {
  pid_t pid = 0;
  int status = 0;
};

// A run started under a subreaper: `reaper` (WaitForExit reaps it), and the
// read end of a pipe on which it writes each ProcessEnding.
struct ReapedStart {
  pid_t reaper = -1;
  int endings = -1;
};

// Starts the child as StartWithDescriptors does, under a process of its own
// that becomes the subreaper of every process the child leaves behind (one
// that leaves its session too), so that each one's end is seen: the reaper
// writes them to `endings` as they come and ends once none is left. The
// caller closes `endings`.
ReapedStart StartUnderSubreaper(const ChildCommand& command, int input, int output, int errors);

// Waits up to `timeout` for the child `pid` to end and reaps it: its exit
// status, or 128 + the signal that ended it; nothing if it is still running.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout);

// A child with pipes to its standard input and output; standard error is the
// test's, so what it says shows in the test's log. Whatever way the scope is
// left, the child is ended and reaped.
class RunningChild {
 public:
  explicit RunningChild(const ChildCommand& command);
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  bool started() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }

  // Writes to its standard input; false when it no longer reads.
  bool Write(std::string_view bytes);

  // One line of its output without the line end, or nothing after the
  // timeout or at the end of its output.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout);

  // Closes its standard input and waits up to the timeout for it to end: its
  // exit status, or 128 + the signal that ended it.
  std::optional<int> Finish(std::chrono::milliseconds timeout);

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

// The full path of a program on PATH (or in the usual system folders when
// PATH is unset), or nothing.
std::optional<std::string> FindProgram(const std::string& name);

// True when every named program is found.
bool HavePrograms(const std::vector<std::string>& names);

// The named programs that are not found, joined by ", "; empty when all are.
std::string MissingPrograms(const std::vector<std::string>& names);

// True where the tests run in continuous integration (CI=true, as CI sets
// it), where scripts/setup.sh --test has installed every program a test
// needs: a missing one is a fault of the set-up there, not a reason to skip.
bool InContinuousIntegration();

}  // namespace test_support

// Ends the test when a program it needs is missing: skipped on a machine
// that lacks it, failed in continuous integration.
#define TEST_SUPPORT_NEED_PROGRAMS(...)                                                           \
  do {                                                                                            \
    const std::string test_support_missing = ::test_support::MissingPrograms(__VA_ARGS__);        \
    if (!test_support_missing.empty()) {                                                          \
      if (::test_support::InContinuousIntegration()) {                                            \
        GTEST_FAIL() << test_support_missing << " missing (scripts/setup.sh --test installs it)"; \
      }                                                                                           \
      GTEST_SKIP() << test_support_missing << " missing";                                         \
    }                                                                                             \
  } while (false)

namespace test_support {}  // namespace test_support
