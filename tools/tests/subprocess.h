// Runs a program with given arguments and standard input, within a time limit.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace render::testing {

struct ProgramRun {
  int exit_status = -1;  // -1: killed (time limit) or not started
  std::string out;
  std::string err;
};

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input = "",
                      std::chrono::milliseconds limit = std::chrono::seconds(60));

}  // namespace render::testing
