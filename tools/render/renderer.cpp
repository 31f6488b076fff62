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
#include "app/run.h"
#include "app/screen.h"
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
#include "state/program_state.h"
#include "state/step_address.h"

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
std::variant<state::ApertureGrid, std::string> LoadBarrier(const Options& options) {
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
    return DescribeError(shown_name, {state::kBarrierSize + 1, 0, "more than 20 lines"});
  }
  return std::get<state::ApertureGrid>(parsed);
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
void TypeBarrier(const state::ApertureGrid& barrier) {
  for (int a = 1; a <= state::kBarrierSize; ++a) {
    for (int b = 1; b <= state::kBarrierSize; ++b) {
      platform::PushKey(barrier(a, b) == 1 ? platform::PcKey{0x39, ' '}
                                           : platform::PcKey{0x04, '#'});
    }
  }
}

// The two numbers as the prompts would have read them.
struct Numbers {
  platform::Real6 wavelength;
  platform::Real6 distance;
};

// Read in the order of the prompts; an invalid one stops as at its prompt.
std::variant<Numbers, platform::RunError> ReadNumbers(const Options& options) {
  const std::optional<platform::Real6> wavelength = ReadNumber(options.wavelength);
  if (!wavelength) {
    return platform::RunError(platform::RunErrorCode::kInvalidNumber, state::step::kReadWavelength);
  }
  const std::optional<platform::Real6> distance = ReadNumber(options.distance);
  if (!distance) {
    return platform::RunError(platform::RunErrorCode::kInvalidNumber,
                              state::step::kReadScreenDistance);
  }
  return Numbers{*wavelength, *distance};
}

// The program's run with what a user would type given beforehand: the
// numbers, the barrier's keys on the keyboard queue, a display that shows
// nothing; the field by the chosen kernel with a progress bar; the end
// label drawn, and no wait for "k". A stop leaves the screen as it was.
class BatchRun final : public app::Run {
 public:
  BatchRun(const Numbers& numbers, const state::ApertureGrid& barrier, Kernel kernel,
           ProgressBar& progress)
      : app::Run(platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM,
                                                 DIFFRACTION_DRIVER_PATH)),
        numbers_(numbers),
        barrier_(barrier),
        kernel_(kernel),
        progress_(progress) {}

 private:
  void ReadParameters() override {
    mutable_state().Wavelength = numbers_.wavelength;
    mutable_state().ScreenDistance = numbers_.distance;
  }

  void StartGraphics() override {
    platform::UseHeadlessDisplay();
    app::Run::StartGraphics();
    TypeBarrier(barrier_);
  }

  void ComputeField() override {
    const diffraction::ColumnDrawn column_drawn = [&](int column) {
      progress_.Update(column, state::kScreenSize);
    };
    if (kernel_ == Kernel::kReference) {
      diffraction::ComputeFieldReference(mutable_state(), column_drawn);
    } else {
      diffraction::ComputeField(mutable_state(), {.workers = 0, .column_drawn = column_drawn});
    }
    progress_.Finish();
  }

  void WaitForEnd() override { app::DrawEndLabel(); }

  Numbers numbers_;
  const state::ApertureGrid& barrier_;
  Kernel kernel_;
  ProgressBar& progress_;
};

void PrintPresets() {
  for (const Preset& preset : Presets()) {
    std::printf("%.*s - %.*s\n%s\n", static_cast<int>(preset.name.size()), preset.name.data(),
                static_cast<int>(preset.description.size()), preset.description.data(),
                FormatBarrierText(preset.barrier).c_str());
  }
}

// Opened before the run, so an unwritable file costs no computation:
// nullptr for none or standard output; a message when it cannot be opened.
std::variant<std::FILE*, std::string> OpenFieldFile(const Options& options) {
  if (options.field_file.empty() || options.field_file == "-") return nullptr;
  std::FILE* file = std::fopen(options.field_file.c_str(), "wb");
  if (file == nullptr) return "cannot write " + options.field_file + ": " + Reason();
  return file;
}

// The values are not all there: no field file is left behind.
void DropFieldFile(std::FILE* file, const Options& options) {
  if (file == nullptr) return;
  std::fclose(file);
  std::remove(options.field_file.c_str());
}

// The PNG asked for; 0 or the usage failure's status.
int WritePicture(const Options& options) {
  if (options.png_file.empty()) return 0;
  const int error = platform::WritePng(platform::Screen(), platform::ScreenPalette(),
                                       options.png_file, options.scale);
  if (error == 0) return 0;
  return UsageFailure("cannot write " + options.png_file + ": " + std::strerror(error));
}

// The CSV asked for, or the summary line when neither output was; 0 or the
// usage failure's status.
int WriteValues(const Options& options, const state::ProgramState& state, std::FILE* field_file) {
  if (options.field_file.empty()) {
    if (options.png_file.empty()) std::printf("%s\n", SummaryLine(state).c_str());
    return 0;
  }
  const bool to_stdout = options.field_file == "-";
  std::FILE* out = to_stdout ? stdout : field_file;
  const bool written = WriteFieldCsv(state, out);
  const bool closed = to_stdout ? std::fflush(out) == 0 : std::fclose(out) == 0;
  if (written && closed) return 0;
  return UsageFailure("cannot write " +
                      (to_stdout ? std::string("standard output") : options.field_file) + ": " +
                      Reason());
}

int Render(const Options& options) {
  const auto barrier = LoadBarrier(options);
  if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
  const auto numbers = ReadNumbers(options);
  if (const auto* error = std::get_if<platform::RunError>(&numbers)) {
    return app::ReportRunError(*error);
  }
  const auto opened = OpenFieldFile(options);
  if (const auto* message = std::get_if<std::string>(&opened)) return UsageFailure(*message);
  std::FILE* const field_file = std::get<std::FILE*>(opened);

  ProgressBar progress(stderr, isatty(STDERR_FILENO) == 1);
  BatchRun run(std::get<Numbers>(numbers), std::get<state::ApertureGrid>(barrier), options.kernel,
               progress);
  std::optional<platform::RunError> stop;
  try {
    run.Execute();
  } catch (const platform::RunError& error) {
    stop = error;
  } catch (const platform::ExitStop& exit_stop) {
    progress.Finish();
    DropFieldFile(field_file, options);
    return exit_stop.exit_status();
  }
  progress.Finish();  // a stop during the sum leaves the bar drawn

  const int picture_status = WritePicture(options);
  if (stop) {
    DropFieldFile(field_file, options);
    const int stop_status = app::ReportRunError(*stop);
    return picture_status != 0 ? picture_status : stop_status;
  }
  const int values_status = WriteValues(options, run.state(), field_file);
  return picture_status != 0 ? picture_status : values_status;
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
