#include "renderer.h"

#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "barriers/barrier_text.h"
#include "barriers/presets.h"
#include "batch_run.h"
#include "figures_program.h"
#include "platform/files/output_file.h"
#include "platform/files/standard_descriptors.h"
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

// What the command line asks for: a text, or a render.
int RunCommand(int argc, char** argv, StandardOutput& standard_output) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageFailure(error->message);
  const Options& options = std::get<Options>(parsed);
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
    case Action::kRender:
      break;
  }
  if (!kDrawsFigures && !options.figure.file.empty()) return HandOverToFiguresProgram(argv);
  return RenderBatch(options, standard_output);
}

}  // namespace

int Main(int argc, char** argv) {
  platform::HoldStandardDescriptors();
  // A reader that goes away is a write error like any other, reported as such.
  std::signal(SIGPIPE, SIG_IGN);
  // So is a file grown beyond the size limit (EFBIG), instead of an end
  // that leaves the temporary file and says nothing.
  std::signal(SIGXFSZ, SIG_IGN);
  platform::RemoveOutputFilesOnEndSignals();
  StandardOutput standard_output;
  const int status = RunCommand(argc, argv, standard_output);
  return standard_output.Finish(status);
}

}  // namespace tools::render
