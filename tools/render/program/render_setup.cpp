/*
 * Holds the steps that single renders and sweeps share around their computing: finding the driver
 * file, checking the outputs against the inputs, starting graphics unseen, and writing the
 * results. FindDriver comes first, because the driver file is one of the inputs no output may
 * overwrite. It merely records whether the file is present, which leaves the caller to choose when
 * MissingDriver reports it. Functions that return a status have already reported the failure, so
 * callers just pass it on.
 */
#include "render_setup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>

#include "app/run.h"
#include "platform/framebuffer/driver_location.h"
#include "platform/graphics/display.h"
#include "platform/stop/stop.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FROM_PROGRAM)
#error "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FROM_PROGRAM locate the driver file"
#endif

namespace tools::render {

namespace {

// stat follows symbolic links, so a link to a regular file is accepted, while a directory or a
// device is not.
bool IsReadableRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), R_OK) == 0;
}

// Where the driver file (`file_name`, without a directory) is looked for, in order: beside the
// program (an installed one), the configured DriverPath, the working directory.
std::vector<std::string> DriverPlaces(const std::string& file_name) {
  // This list serves the message alone and takes no part in the search, so a change to where the
  // driver is searched for must be repeated here.
  std::vector<std::string> places;
  const std::string_view from_program = DIFFRACTION_DRIVER_FROM_PROGRAM;
  const std::string program_directory = platform::ProgramDirectory();
  if (!from_program.empty() && !program_directory.empty()) {
    // The executable's path has no symbolic links left: ".." is taken lexically.
    places.push_back(
        (std::filesystem::path(program_directory) / from_program / file_name).lexically_normal());
  }
  const std::string_view configured = DIFFRACTION_DRIVER_PATH;
  if (!configured.empty()) places.push_back(std::string(configured) + "/" + file_name);
  // A phrase for the reader, not a path to open.
  places.push_back(file_name + " in the working directory");
  return places;
}

}  // namespace

FoundDriver FindDriver() {
  FoundDriver found;
  found.driver_path =
      platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH);
  found.driver_file = platform::DriverFileFor(found.driver_path);
  // Absence is no failure yet: both renders report unusable outputs and invalid numbers before a
  // missing driver.
  found.present = IsReadableRegularFile(found.driver_file);
  return found;
}

int MissingDriver(const FoundDriver& driver) {
  std::string places;
  const std::vector<std::string> looked = DriverPlaces(driver.driver_file);
  for (std::size_t k = 0; k < looked.size(); ++k) {
    // Joins the places as a sentence: one stands alone, two give "a and b", three give "a, b and
    // c". The test for k == 0 comes first so that a single place gets no "and".
    places += (k == 0 ? "" : k + 1 == looked.size() ? " and " : ", ") + looked[k];
  }
  // The name is printed by its length, which needs no terminating null.
  std::fprintf(stderr, "%.*s: no graphics driver file: looked for %s\n",
               static_cast<int>(kProgram.size()), kProgram.data(), places.c_str());
  return platform::kExitGraphicsNotInitialised;
}

std::optional<int> OpenCheckedOutputs(const Options& options,
                                      const std::vector<const NamedAperture*>& apertures,
                                      const std::string& driver_file, Outputs& outputs) {
  // Opened before the comparison below, which takes the opened outputs along with their paths.
  if (const auto message = OpenOutputs(options, outputs)) return UsageFailure(*message);
  std::vector<NamedInput> inputs;
  for (std::size_t k = 0; k < apertures.size(); ++k) {
    // A barrier without a file, such as a preset, cannot be overwritten by an output.
    if (apertures[k]->file.empty()) continue;
    // The label tells the user which option named the file. Position decides it, so the main
    // barrier must be first in the list and the compared one second.
    inputs.push_back(
        {(k == 0 ? "--aperture " : "--compare ") + apertures[k]->file, apertures[k]->file});
  }
  inputs.push_back({"the driver file " + driver_file, driver_file});
  if (const auto message =
          RefuseInputsAsOutputs(inputs, {{"--png", options.png_file, outputs.png},
                                         {"--field", options.field_file, outputs.field},
                                         {"--figure", options.figure.file, outputs.figure}})) {
    return UsageFailure(*message);
  }
  return std::nullopt;
}

void StartHeadlessGraphics(state::ProgramState& state, const std::string& driver_path) {
  // The display is chosen before InitGraphics starts graphics on it.
  platform::UseHeadlessDisplay();
  app::InitGraphics(state, driver_path);
}

int WriteAll(std::vector<PendingOutput>& pending) {
  // On failure the outcome also says what was already written, and that goes into the report.
  if (const auto failure = WriteOutputs(pending)) {
    return OutputFailure(failure->path, failure->error, failure->written);
  }
  return 0;
}

}  // namespace tools::render
