// One run of the simulator: the program-wide state and the six phases, each
// run once, in order. A stop (platform/stop.h) leaves Execute by exception.
#pragma once

#include <string>
#include <string_view>

#include "platform/stop.h"
#include "state/program_state.h"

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

  const state::ProgramState& state() const { return state_; }

 private:
  void ReadParameters();
  void StartGraphics();
  void EditAperture();
  void ComputeField();
  void ShowPattern();
  void WaitForEnd();

  std::string driver_path_;
  state::ProgramState state_{};
};

// The report of a run-time error stop, written below whatever the console
// showed last; returns the exit status (the error code, or 255 when a
// Ctrl-Break was still pending).
int ReportRunError(const platform::RunError& error);

}  // namespace app
