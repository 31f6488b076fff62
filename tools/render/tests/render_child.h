// What the renderer's file tests share: a child started as a shell starts
// it (its working directory, descriptors, limits and ignored signals set),
// reaped within a time, and the renderer run under strace holding chosen
// system calls.
#ifndef DIFFRACTION_TOOLS_RENDER_TESTS_RENDER_CHILD_H_
#define DIFFRACTION_TOOLS_RENDER_TESTS_RENDER_CHILD_H_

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

#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::render {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;
// The build that draws figures, which a run with --figure becomes (the same
// process, its program replaced).
inline const std::string kFiguresProgram = DIFFRACTION_RENDER_FIGURES_PROGRAM;
inline const std::string kKept = "kept by the user\n";

inline const std::vector<std::string> kRun = {"--wavelength", "100",      "--distance",
                                              "50",           "--preset", "single-slit"};
// The slow kernel on every cell: long enough to be stopped halfway.
inline const std::vector<std::string> kSlowRun = {
    "--wavelength", "100", "--distance", "50", "--preset", "open", "--kernel", "reference"};

inline std::vector<std::string> With(std::vector<std::string> arguments,
                                     const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// How a child starts, beyond its arguments.
struct Start {
  std::string program = kProgram;
  fs::path errors;                        // standard error goes here
  std::vector<std::string> working_path;  // entered one name at a time
  int output = -2;                        // standard output: -2 the test's, -1 closed, else this fd
  int input = -1;                         // standard input: this fd, or the test's
  std::optional<rlim_t> file_size_limit;  // in bytes
  bool core_files = false;                // RLIMIT_CORE lifted
  std::vector<int> ignored;               // signals the child starts with ignoring
};

inline pid_t StartChild(const std::vector<std::string>& arguments, const Start& start) {
  test_support::ChildCommand command;
  command.program = start.program;
  command.arguments = arguments;
  command.working_path = start.working_path;
  const test_support::ChildStart limits = {.file_size_limit = start.file_size_limit,
                                           .core_files = start.core_files,
                                           .ignored_signals = start.ignored};
  const int errors = start.errors.empty() ? STDERR_FILENO
                                          : open(start.errors.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const int output = start.output == -2 ? STDOUT_FILENO : start.output;
  const int input = start.input >= 0 ? start.input : STDIN_FILENO;
  const pid_t pid = test_support::StartWithDescriptors(command, input, output, errors, limits);
  if (errors != STDERR_FILENO && errors >= 0) close(errors);
  return pid;
}

// The raw wait status, or nothing when it did not end in time (then killed).
// The deadline only catches a run that never ends: a sanitized build's runs
// to the end take up to a minute on a loaded machine.
inline std::optional<int> Reap(pid_t pid, std::chrono::milliseconds timeout = 300s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
}

inline int ExitStatus(std::optional<int> status) {
  if (!status) return -1;
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  return 128 + WTERMSIG(*status);
}

inline std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

inline ino_t Inode(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What a successful run writes, from a run into a fresh file.
inline std::string Expected(const std::vector<std::string>& run, const std::string& option,
                            const std::string& file_name) {
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / file_name;
  const auto result = test_support::RunToEnd(kProgram, With(run, {option, out.string()}));
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return test_support::ReadFile(out);
}

// Waits until `ready` holds, for at most `timeout` (generous: it is only
// reached when what is awaited never comes).
inline bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds timeout = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Runs the renderer under strace, which holds chosen system calls for a
// while; the renderer's process id once it runs.
struct Traced {
  pid_t tracer = -1;
  pid_t renderer = -1;
};

// `calls` are held for `delay` from their `when`th on ("3": the third
// only, "1+": every one).
inline Traced StartTraced(const std::string& calls, const std::string& delay,
                          const std::string& when, const std::vector<std::string>& arguments,
                          const Start& start, const fs::path& trace) {
  Traced traced;
  Start under = start;
  under.program = *test_support::FindProgram("strace");
  // The leak checker of a sanitized build cannot work under a tracer.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check =
      "ASAN_OPTIONS=" +
      (sanitizer_options != nullptr ? std::string(sanitizer_options) + ":" : std::string()) +
      "detect_leaks=0";
  const std::vector<std::string> strace_arguments = {
      "-E", no_leak_check,
      "-f", "-qq",
      "-o", trace.string(),
      "-e", "trace=" + calls,
      "-e", "inject=" + calls + ":" + delay + ":when=" + when,
      "--", kProgram};
  traced.tracer = StartChild(With(strace_arguments, arguments), under);
  // strace's child that has become the renderer.
  const std::string children = "/proc/" + std::to_string(traced.tracer) + "/task/" +
                               std::to_string(traced.tracer) + "/children";
  WaitFor([&] {
    std::ifstream file(children);
    for (pid_t child = 0; file >> child;) {
      std::error_code error;
      const fs::path exe = fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error);
      if (exe == kProgram || exe == kFiguresProgram) {
        traced.renderer = child;
        return true;
      }
    }
    return false;
  });
  return traced;
}

// The system call a process is held in: its number, or -1 while it runs.
inline long HeldSystemCall(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return file >> number ? number : -1;
}

}  // namespace tools::render

#endif  // DIFFRACTION_TOOLS_RENDER_TESTS_RENDER_CHILD_H_
