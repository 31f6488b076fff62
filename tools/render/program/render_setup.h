// What every render does before it computes: the driver file found once,
// the outputs opened and checked against the run's inputs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/render/aperture_source.h"
#include "tools/render/command_line.h"
#include "tools/render/outputs.h"

namespace tools::render {

// The DriverPath the run hands to InitGraph, and the driver file it reads.
struct FoundDriver {
  std::string driver_path;
  std::string driver_file;
  bool present = false;  // a readable regular file
};
FoundDriver FindDriver();

// A driver file that is not there: one line naming every place looked in;
// the graphics stop's status.
int MissingDriver(const FoundDriver& driver);

// Opens the outputs the options name and refuses any that is one of the
// run's inputs: the barriers read and the driver file. The status of a
// failure, reported already, or nothing.
std::optional<int> OpenCheckedOutputs(const Options& options,
                                      const std::vector<const NamedAperture*>& apertures,
                                      const std::string& driver_file, Outputs& outputs);

// The graphics started on a display that shows nothing, for the runs a
// figure adds: the field kernel draws its progress dots there.
void StartHeadlessGraphics(state::ProgramState& state, const std::string& driver_path);

// Writes what is pending; the status (0, or that of the failure reported).
int WriteAll(std::vector<PendingOutput>& pending);

}  // namespace tools::render
