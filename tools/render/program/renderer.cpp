#include "renderer.h"

#include <unistd.h>

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "barriers/barrier_text.h"
#include "barriers/cell_keys.h"
#include "barriers/presets.h"
#include "batch_run.h"
#include "figures_program.h"
#include "platform/console/console.h"
#include "platform/files/output_file.h"
#include "platform/files/standard_descriptors.h"
#include "tools/render/aperture_source.h"
#include "tools/render/command_line.h"
#include "tools/render/outputs.h"

#ifndef DIFFRACTION_VERSION
#error "DIFFRACTION_VERSION is the project's version"
#endif

namespace tools::render {

namespace {

std::string PresetsText() {
  std::string text;
  for (const barriers::Preset& preset : barriers::Presets()) {
    text += std::string(preset.name) + " - " + std::string(preset.description) + "\n" +
            barriers::FormatBarrierText(preset.barrier) + "\n";
  }
  return text;
}

// The barrier's 400 cell keys in the editor's order, on one line.
int PrintKeys(const Options& options, StandardOutput& standard_output) {
  const auto aperture = LoadAperture(options);
  if (const auto* message = std::get_if<std::string>(&aperture)) return UsageFailure(*message);
  standard_output.Append(barriers::CellKeys(std::get<NamedAperture>(aperture).aperture) + "\n");
  return 0;
}

// The console's lines (the graphics stop's report) on standard error, for a
// run whose standard output carries its data.
class ConsoleOnStandardError final : public platform::ConsoleOutput {
 public:
  void Write(std::string_view bytes) override { platform::WriteWhole(STDERR_FILENO, bytes); }
};

// What the command line asks for: a text, or a render.
int RunCommand(const Options& options, char** argv, StandardOutput& standard_output) {
  switch (options.action) {
    case Action::kHelp:
      standard_output.Append(UsageText());
      return 0;
    case Action::kVersion:
      standard_output.Append(std::string(kProgram) + " " + DIFFRACTION_VERSION + "\n");
      return 0;
    case Action::kListPresets:
      standard_output.Append(PresetsText());
      return 0;
    case Action::kKeys:
      return PrintKeys(options, standard_output);
    case Action::kRender:
      break;
  }
  if (!kDrawsFigures && !options.figure.file.empty()) return HandOverToFiguresProgram(argv);
  return RenderBatch(options, standard_output);
}

}  // namespace

int Main(int argc, char** argv) {
  platform::HoldStandardDescriptors();
  // A reader that goes away is found as a write error (EPIPE), which ends
  // the run quietly once nothing else is left to write.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file grown beyond the size limit (EFBIG), instead of an end
  // that leaves the temporary file and says nothing.
  std::signal(SIGXFSZ, SIG_IGN);
  platform::RemoveOutputFilesOnEndSignals();
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageFailure(error->message);
  const Options& options = std::get<Options>(parsed);
  StandardOutput standard_output(WritesStandardOutput(options));
  if (standard_output.CarriesData()) {
    // Kept to the process's end: the console may be flushed at exit.
    static ConsoleOnStandardError console_on_standard_error;
    platform::SetConsoleOutput(&console_on_standard_error);
  }
  const int status = RunCommand(options, argv, standard_output);
  return standard_output.Finish(status);
}

}  // namespace tools::render
