// Runs a program as a child process with scripted standard input, for the
// end-to-end tests of the built programs.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

// A piece of standard input, written after a pause.
struct InputChunk {
  std::string bytes;
  std::chrono::milliseconds pause_before{0};
};

struct ChildOptions {
  std::string program;
  std::vector<std::string> arguments;
  std::vector<std::string> environment;  // "NAME=value" added to a clean environment
  std::string working_directory;         // empty: the test's own
  std::vector<InputChunk> input;
  bool close_input = true;  // end of file after the last chunk
  std::chrono::milliseconds timeout{20000};
};

struct ChildResult {
  int exit_status = -1;  // -1 when killed by a signal or the timeout
  int signal = 0;
  bool timed_out = false;
  std::string output;  // standard output
  std::string errors;  // standard error
};

ChildResult RunChild(const ChildOptions& options);

// A fresh directory below the system's temporary directory, removed at exit.
std::string MakeTempDirectory();

}  // namespace testing_support
