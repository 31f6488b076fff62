// One run of the simulator: the program-wide state and the six phases, each
// run once, in order. A stop (platform/stop.h) leaves Execute by exception.
#pragma once

#include <string>
#include <string_view>

#include "app/program_state.h"

namespace app {

class Run {
 public:
  // driver_path: the directory where the graphics library looks first for
  // its driver file.
  explicit Run(std::string_view driver_path) : driver_path_(driver_path) {}

  void Execute() {
    ReadParameters();
    StartGraphics();
    EditAperture();
    ComputeField();
    ShowPattern();
    WaitForEnd();
  }

  const ProgramState& state() const { return state_; }

 private:
  void ReadParameters();
  void StartGraphics();
  void EditAperture();
  void ComputeField();
  void ShowPattern();
  void WaitForEnd();

  std::string driver_path_;
  ProgramState state_{};
};

// The whole program: start-up, the run, the end of the run and every stop.
// Returns the exit status.
int RunProgram(std::string_view driver_path);

}  // namespace app
