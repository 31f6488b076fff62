// One run of the simulator: the program-wide state and the six phases, each
// run once, in order. A stop (platform/stop/stop.h) leaves Execute by exception.
#pragma once

#include <string>
#include <string_view>

#include "field/compute_field.h"
#include "platform/stop/stop.h"
#include "state/program_state.h"

namespace app {

class Run {
 public:
  // driver_path: the directory where the graphics library looks first for
  // its driver file.
  explicit Run(std::string_view driver_path) : driver_path_(driver_path) {}
  virtual ~Run() = default;
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // The one sequence of every run, the program's and the batch renderer's.
  void Execute() {
    ReadParameters();
    StartGraphics();
    EditAperture();
    ComputeField();
    ShowPattern();
    WaitForEnd();
  }

  const state::ProgramState& state() const { return state_; }

 protected:
  // A batch run takes its numbers, its aperture's keys, its computation and
  // its end from elsewhere; the drawing and the editor are the same.
  virtual void ReadParameters();
  virtual void StartGraphics();
  void EditAperture();
  virtual void ComputeField();
  void ShowPattern();
  virtual void WaitForEnd();

  state::ProgramState& mutable_state() { return state_; }

 private:
  std::string driver_path_;
  state::ProgramState state_{};
};

// What the field phase reads of the state: its aperture and numbers.
field::FieldSetup FieldSetupOf(const state::ProgramState& state);

// The graphics detected and started with the driver file from driver_path,
// as a run's StartGraphics does before it draws; a failure shows at the
// first drawing call. Also for the runs a figure adds (no frame, no labels).
void InitGraphics(state::ProgramState& state, std::string_view driver_path);

// The report of a run-time error stop, written below whatever the console
// showed last; returns the exit status (the error code, or 255 when a
// Ctrl-Break was still pending).
int ReportRunError(const platform::RunError& error);

// The phases in order and every way they end, the console closed: returns
// the exit status (0 after "k", the error code, or the stop's status).
int ExecuteToExitStatus(Run& run);

}  // namespace app
