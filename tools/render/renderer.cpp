#include "renderer.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "aperture/edit_aperture.h"
#include "app/program_state.h"
#include "app/screen.h"
#include "app/step_address.h"
#include "barrier_text.h"
#include "command_line.h"
#include "diffraction/compute_field.h"
#include "diffraction/show_pattern.h"
#include "field_csv.h"
#include "platform/display.h"
#include "platform/driver_location.h"
#include "platform/graphics.h"
#include "platform/key_source.h"
#include "platform/png.h"
#include "platform/real6.h"
#include "platform/stop.h"
#include "presets.h"
#include "progress_bar.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FROM_PROGRAM)
#error "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FROM_PROGRAM locate the driver file"
#endif
#ifndef DIFFRACTION_VERSION
#error "DIFFRACTION_VERSION is the project's version"
#endif

namespace render {

namespace {

constexpr std::string_view kProgram = "diffraction-render";
constexpr int kExitUsage = 2;
// Any barrier text is far shorter; a longer input cannot be one.
constexpr std::size_t kLongestBarrierText = 4096;

// A usage error or an output that cannot be written: one line, then the hint.
int UsageFailure(std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n",
               static_cast<int>(kProgram.size()), kProgram.data(), static_cast<int>(message.size()),
               message.data(), static_cast<int>(kProgram.size()), kProgram.data());
  return kExitUsage;
}

std::string Reason() {
  return std::strerror(errno);
}

// Reads at most `limit` + 1 bytes, so a caller can tell an input that is too long.
std::optional<std::string> ReadAll(std::FILE* file, std::size_t limit) {
  std::string text;
  char buffer[1024];
  while (text.size() <= limit) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) return std::nullopt;
  return text;
}

// The barrier of --preset or --aperture; a message when there is none.
std::variant<app::ApertureGrid, std::string> LoadBarrier(const Options& options) {
  if (!options.preset.empty()) {
    if (const Preset* preset = FindPreset(options.preset)) return preset->barrier;
    return "no preset named '" + options.preset + "' (see --list-presets)";
  }
  const bool from_stdin = options.aperture_file == "-";
  const std::string shown_name = from_stdin ? "<standard input>" : options.aperture_file;
  std::FILE* file = from_stdin ? stdin : std::fopen(options.aperture_file.c_str(), "rb");
  if (file == nullptr) return "cannot read " + shown_name + ": " + Reason();
  std::optional<std::string> text = ReadAll(file, kLongestBarrierText);
  const std::string read_reason = text ? "" : Reason();
  if (!from_stdin) std::fclose(file);
  if (!text) return "cannot read " + shown_name + ": " + read_reason;

  auto parsed = ParseBarrierText(*text);
  if (auto* error = std::get_if<BarrierTextError>(&parsed))
    return DescribeError(shown_name, *error);
  if (text->size() > kLongestBarrierText) {
    return DescribeError(shown_name, {app::kBarrierSize + 1, 0, "more than 20 lines"});
  }
  return std::get<app::ApertureGrid>(parsed);
}

// A number as the prompt's reader takes it: the blanks around it skipped.
std::optional<platform::Real6> ReadNumber(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  return platform::ParseReal(text);
}

// The barrier's 400 keys in the editor's order, on the keyboard queue: a
// space for an open cell, '#' for an opaque one.
void TypeBarrier(const app::ApertureGrid& barrier) {
  for (int a = 1; a <= app::kBarrierSize; ++a) {
    for (int b = 1; b <= app::kBarrierSize; ++b) {
      platform::PushKey(barrier(a, b) == 1 ? platform::PcKey{0x39, ' '}
                                           : platform::PcKey{0x04, '#'});
    }
  }
}

// The interactive run from the start of graphics to the end label, with the
// barrier typed on the keyboard queue. A run-time stop leaves the screen as it was.
void RunSimulator(app::ProgramState& state, const app::ApertureGrid& barrier, Kernel kernel,
                  ProgressBar& progress) {
  platform::UseHeadlessDisplay();
  platform::DetectGraph(state.GraphDriver, state.GraphMode);
  platform::InitGraph(
      state.GraphDriver, state.GraphMode,
      platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH));
  state.OpenCellCount = 0;
  app::DrawFrameAndLabels();
  TypeBarrier(barrier);
  aperture::EditAperture(state);
  const diffraction::ColumnDrawn column_drawn = [&](int column) {
    progress.Update(column, app::kScreenSize);
  };
  if (kernel == Kernel::kReference) {
    diffraction::ComputeFieldReference(state, column_drawn);
  } else {
    diffraction::ComputeField(state, {.workers = 0, .column_drawn = column_drawn});
  }
  progress.Finish();
  diffraction::ShowPattern(state);
  app::DrawEndLabel();
}

void PrintPresets() {
  for (const Preset& preset : Presets()) {
    std::printf("%.*s - %.*s\n%s\n", static_cast<int>(preset.name.size()), preset.name.data(),
                static_cast<int>(preset.description.size()), preset.description.data(),
                FormatBarrierText(preset.barrier).c_str());
  }
}

int Render(const Options& options) {
  const auto barrier = LoadBarrier(options);
  if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);

  // Read in the order of the prompts; the report is the interactive one.
  app::ProgramState state;
  const std::optional<platform::Real6> wavelength = ReadNumber(options.wavelength);
  if (!wavelength) {
    std::fputs(
        platform::FormatRunErrorReport(
            platform::RunError(platform::RunErrorCode::kInvalidNumber, app::step::kReadWavelength))
            .c_str(),
        stdout);
    return static_cast<int>(platform::RunErrorCode::kInvalidNumber);
  }
  state.Wavelength = *wavelength;
  const std::optional<platform::Real6> distance = ReadNumber(options.distance);
  if (!distance) {
    std::fputs(
        platform::FormatRunErrorReport(platform::RunError(platform::RunErrorCode::kInvalidNumber,
                                                          app::step::kReadScreenDistance))
            .c_str(),
        stdout);
    return static_cast<int>(platform::RunErrorCode::kInvalidNumber);
  }
  state.ScreenDistance = *distance;

  // Opened before the run, so an unwritable file costs no computation.
  std::FILE* field_file = nullptr;
  const bool field_to_stdout = options.field_file == "-";
  if (!options.field_file.empty() && !field_to_stdout) {
    field_file = std::fopen(options.field_file.c_str(), "wb");
    if (field_file == nullptr) {
      return UsageFailure("cannot write " + options.field_file + ": " + Reason());
    }
  }

  std::optional<platform::RunError> stop;
  try {
    ProgressBar progress(stderr, isatty(STDERR_FILENO) == 1);
    RunSimulator(state, std::get<app::ApertureGrid>(barrier), options.kernel, progress);
  } catch (const platform::RunError& error) {
    stop = error;
  } catch (const platform::ExitStop& exit_stop) {
    if (field_file != nullptr) {
      std::fclose(field_file);
      std::remove(options.field_file.c_str());
    }
    return exit_stop.exit_status();
  }

  int status = 0;
  if (!options.png_file.empty()) {
    const int error = platform::WritePng(platform::Screen(), options.png_file, options.scale);
    if (error != 0) {
      status = UsageFailure("cannot write " + options.png_file + ": " + std::strerror(error));
    }
  }
  if (stop) {
    // The values are not all there: no field file is left behind.
    if (field_file != nullptr) {
      std::fclose(field_file);
      std::remove(options.field_file.c_str());
    }
    std::fputs(platform::FormatRunErrorReport(*stop).c_str(), stdout);
    std::fflush(stdout);
    return status != 0 ? status : static_cast<int>(stop->code());
  }

  if (!options.field_file.empty()) {
    std::FILE* out = field_to_stdout ? stdout : field_file;
    const bool written = WriteFieldCsv(state, out);
    const bool closed = field_to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
    if (!written || !closed) {
      status =
          UsageFailure("cannot write " +
                       (field_to_stdout ? std::string("standard output") : options.field_file) +
                       ": " + Reason());
    }
  } else if (options.png_file.empty()) {
    std::printf("%s\n", SummaryLine(state).c_str());
  }
  return status;
}

}  // namespace

int Main(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageFailure(error->message);
  const Options& options = std::get<Options>(parsed);
  switch (options.action) {
    case Action::kHelp:
      std::fwrite(UsageText().data(), 1, UsageText().size(), stdout);
      return 0;
    case Action::kVersion:
      std::printf("%.*s %s\n", static_cast<int>(kProgram.size()), kProgram.data(),
                  DIFFRACTION_VERSION);
      return 0;
    case Action::kListPresets:
      PrintPresets();
      return 0;
    case Action::kRender:
      break;
  }
  return Render(options);
}

}  // namespace render
