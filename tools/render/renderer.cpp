#include "renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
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
#include "platform/output_file.h"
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

// An output that failed after the computation: the command line was fine,
// so no hint.
int WriteFailure(std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgram.size()), kProgram.data(),
               static_cast<int>(message.size()), message.data());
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

std::string PresetsText() {
  std::string text;
  for (const Preset& preset : Presets()) {
    text += std::string(preset.name) + " - " + std::string(preset.description) + "\n" +
            FormatBarrierText(preset.barrier) + "\n";
  }
  return text;
}

std::string RunErrorReport(platform::RunError error) {
  return platform::FormatRunErrorReport(error);
}

// Standard output is an output like any file: collected here and written at
// the end, where a failure is found and reported.
std::string g_standard_output;

// The outputs asked for, checked and made ready before the computation.
struct Outputs {
  platform::OutputFile png;
  platform::OutputFile field;
};

std::optional<std::string> OpenOutputs(const Options& options, Outputs& outputs) {
  auto open = [](platform::OutputFile& file,
                 const std::string& path) -> std::optional<std::string> {
    if (path.empty()) return std::nullopt;
    if (const int error = file.Open(path); error != 0) {
      return "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " +
             std::strerror(error);
    }
    return std::nullopt;
  };
  if (auto message = open(outputs.png, options.png_file)) return message;
  if (auto message = open(outputs.field, options.field_file)) return message;
  if (!options.png_file.empty() && !options.field_file.empty() &&
      outputs.png.SameTarget(outputs.field)) {
    return "--png " + options.png_file + " and --field " + options.field_file +
           " name the same file";
  }
  return std::nullopt;
}

// Both are written before either is committed, so a failing one leaves the
// other's old file in place too.
std::optional<std::string> WriteOutputs(const Options& options, const state::ProgramState& state,
                                        Outputs& outputs) {
  struct Pending {
    platform::OutputFile& file;
    const std::string& path;
    std::string bytes;
  };
  std::vector<Pending> pending;
  if (!options.png_file.empty()) {
    std::string bytes;
    if (const int error = platform::EncodePng(platform::Screen(), platform::ScreenPalette(),
                                              options.scale, bytes);
        error != 0) {
      return "cannot write " + options.png_file + ": " + std::strerror(error);
    }
    pending.push_back({outputs.png, options.png_file, std::move(bytes)});
  }
  if (!options.field_file.empty()) {
    pending.push_back({outputs.field, options.field_file, FieldCsv(state)});
  }
  auto failure = [](const std::string& path, int error) {
    return "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " +
           std::strerror(error);
  };
  for (Pending& output : pending) {
    int error = output.file.Begin();
    if (error == 0) error = output.file.Write(output.bytes);
    if (error != 0) return failure(output.path, error);
  }
  for (Pending& output : pending) {
    if (const int error = output.file.Commit(); error != 0) return failure(output.path, error);
  }
  return std::nullopt;
}

// A run-time error stop, before the run or during it: the program's report
// on standard output, its code as the status. No output is replaced (the
// files go with their OutputFile).
int ReportStop(const platform::RunError& error) {
  g_standard_output += RunErrorReport(error);
  return static_cast<int>(error.code());
}

int Render(const Options& options) {
  const auto barrier = LoadBarrier(options);
  if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
  Outputs outputs;
  if (const auto message = OpenOutputs(options, outputs)) return UsageFailure(*message);
  const auto numbers = ReadNumbers(options);
  if (const auto* error = std::get_if<platform::RunError>(&numbers)) return ReportStop(*error);

  ProgressBar progress(stderr, isatty(STDERR_FILENO) == 1);
  BatchRun run(std::get<Numbers>(numbers), std::get<state::ApertureGrid>(barrier), options.kernel,
               progress);
  try {
    run.Execute();
  } catch (const platform::RunError& error) {
    progress.Finish();
    return ReportStop(error);
  } catch (const platform::ExitStop& exit_stop) {
    progress.Finish();
    return exit_stop.exit_status();
  }

  if (const auto message = WriteOutputs(options, run.state(), outputs)) {
    return WriteFailure(*message);
  }
  if (options.png_file.empty() && options.field_file.empty()) {
    g_standard_output += SummaryLine(run.state()) + "\n";
  }
  return 0;
}

// Writes what was collected for standard output and closes it: a failure
// there is the run's failure too.
int FinishStandardOutput(int status) {
  std::string_view rest = g_standard_output;
  int error = 0;
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      error = errno;
      break;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return status;
  return WriteFailure(std::string("cannot write standard output: ") + std::strerror(error));
}

// A closed standard descriptor would be taken by the first file opened, and
// the program's text would land in it: each gets a stand-in that fails every
// transfer, so the closed one reports as such.
void HoldStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (::fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int stand_in = ::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    if (stand_in >= 0 && stand_in != fd) {
      ::dup2(stand_in, fd);
      ::close(stand_in);
    }
  }
}

int Run(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const auto parsed = ParseCommandLine(arguments);
  if (const auto* error = std::get_if<UsageError>(&parsed)) return UsageFailure(error->message);
  const Options& options = std::get<Options>(parsed);
  switch (options.action) {
    case Action::kHelp:
      g_standard_output = UsageText();
      return 0;
    case Action::kVersion:
      g_standard_output = std::string(kProgram) + " " + DIFFRACTION_VERSION + "\n";
      return 0;
    case Action::kListPresets:
      g_standard_output = PresetsText();
      return 0;
    case Action::kRender:
      break;
  }
  return Render(options);
}

}  // namespace

int Main(int argc, char** argv) {
  HoldStandardDescriptors();
  // A reader that goes away is a write error like any other, reported as such.
  std::signal(SIGPIPE, SIG_IGN);
  platform::RemoveOutputFilesOnEndSignals();
  return FinishStandardOutput(Run(argc, argv));
}

}  // namespace render
