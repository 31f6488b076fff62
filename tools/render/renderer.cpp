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
#include <tuple>
#include <vector>

#include "aperture/edit_aperture.h"
#include "app/run.h"
#include "app/screen.h"
#include "barrier_text.h"
#include "command_line.h"
#include "diffraction/compute_field.h"
#include "diffraction/field_csv.h"
#include "diffraction/show_pattern.h"
#include "field_csv.h"
#include "figure_run.h"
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

// The barrier of a preset or a file; a message when there is none.
std::variant<state::ApertureGrid, std::string> LoadBarrier(const std::string& preset_name,
                                                           const std::string& file_name) {
  if (!preset_name.empty()) {
    if (const Preset* preset = FindPreset(preset_name)) return preset->barrier;
    return "no preset named '" + preset_name + "' (see --list-presets)";
  }
  const bool from_stdin = file_name == "-";
  const std::string shown_name = from_stdin ? "<standard input>" : file_name;
  std::FILE* file = from_stdin ? stdin : std::fopen(file_name.c_str(), "rb");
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

std::variant<state::ApertureGrid, std::string> LoadBarrier(const Options& options) {
  return LoadBarrier(options.preset, options.aperture_file);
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
  platform::OutputFile figure;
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
  if (auto message = open(outputs.figure, options.figure.file)) return message;
  for (const auto& [other, name, path] :
       {std::tuple{&outputs.png, "--png ", &options.png_file},
        std::tuple{&outputs.field, "--field ", &options.field_file}}) {
    if (!options.figure.file.empty() && !path->empty() && outputs.figure.SameTarget(*other)) {
      return "--figure " + options.figure.file + " and " + name + *path + " name the same file";
    }
  }
  return std::nullopt;
}

// All are written before any is committed, so a failing one leaves the
// others' old files in place too. The picture is the screen as the run left
// it; the figure's bytes are drawn already.
std::optional<std::string> WriteOutputs(const Options& options, const state::ProgramState& state,
                                        const platform::Framebuffer& screen,
                                        std::string figure_bytes, Outputs& outputs) {
  struct Pending {
    platform::OutputFile& file;
    const std::string& path;
    std::string bytes;
  };
  std::vector<Pending> pending;
  if (!options.png_file.empty()) {
    std::string bytes;
    if (const int error =
            platform::EncodePng(screen, platform::ScreenPalette(), options.scale, bytes);
        error != 0) {
      return "cannot write " + options.png_file + ": " + std::strerror(error);
    }
    pending.push_back({outputs.png, options.png_file, std::move(bytes)});
  }
  if (!options.field_file.empty()) {
    pending.push_back(
        {outputs.field, options.field_file, diffraction::FieldCsv(state, options.figure.model)});
  }
  if (!options.figure.file.empty()) {
    pending.push_back({outputs.figure, options.figure.file, std::move(figure_bytes)});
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

// ---- Figures (--figure): the runs beyond the main one.

// What a figure calls a barrier.
std::string BarrierName(const std::string& preset_name, const std::string& file_name) {
  if (!preset_name.empty()) return preset_name;
  if (file_name == "-") return "standard input";
  const std::size_t slash = file_name.find_last_of('/');
  return slash == std::string::npos ? file_name : file_name.substr(slash + 1);
}

// --compare names a preset, or else a barrier file.
std::string ComparePreset(const FigureOptions& figure) {
  return FindPreset(figure.compare) != nullptr ? figure.compare : "";
}

// The graphics started on a display that shows nothing, for the runs of a
// sheet: the field kernel draws its progress dots there.
void StartHeadlessGraphics(state::ProgramState& state) {
  platform::UseHeadlessDisplay();
  platform::DetectGraph(state.GraphDriver, state.GraphMode);
  platform::InitGraph(
      state.GraphDriver, state.GraphMode,
      platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH));
}

// The figure file's bytes, or why they could not be drawn.
std::variant<std::string, std::string> DrawFigureBytes(const FigureOptions& figure,
                                                       const std::vector<FigureRun>& runs,
                                                       const FigureTitle& title) {
  try {
    return std::variant<std::string, std::string>(std::in_place_index<0>,
                                                  DrawFigureOf(figure, runs, title));
  } catch (const std::exception& error) {
    return std::variant<std::string, std::string>(
        std::in_place_index<1>, "cannot draw " + figure.file + ": " + error.what());
  }
}

// A contact sheet: one run per value of the sweep, or per preset.
int RenderSweep(const Options& options) {
  const FigureSweep& sweep = *options.figure.sweep;
  struct Panel {
    std::string name;
    std::string caption;
    state::ApertureGrid barrier;
    std::string wavelength;
    std::string distance;
  };
  std::vector<Panel> panels;
  if (sweep.over == FigureSweep::Over::kPresets) {
    for (const Preset& preset : Presets()) {
      panels.push_back({std::string(preset.name), std::string(preset.name), preset.barrier,
                        options.wavelength, options.distance});
    }
  } else {
    const auto barrier = LoadBarrier(options);
    if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
    const bool over_wavelength = sweep.over == FigureSweep::Over::kWavelength;
    for (const std::string& value : sweep.values) {
      panels.push_back({BarrierName(options.preset, options.aperture_file),
                        (over_wavelength ? "λ " : "D ") + value,
                        std::get<state::ApertureGrid>(barrier),
                        over_wavelength ? value : options.wavelength,
                        over_wavelength ? options.distance : value});
    }
  }
  platform::OutputFile file;
  if (const int error = file.Open(options.figure.file); error != 0) {
    return UsageFailure("cannot write " + options.figure.file + ": " + std::strerror(error));
  }
  // Every number is read before anything is computed, in the prompts' order.
  std::vector<state::ProgramState> states(panels.size());
  for (std::size_t k = 0; k < panels.size(); ++k) {
    const std::optional<platform::Real6> wavelength = ReadNumber(panels[k].wavelength);
    const std::optional<platform::Real6> distance = ReadNumber(panels[k].distance);
    if (!wavelength || !distance) {
      return ReportStop(platform::RunError(
          platform::RunErrorCode::kInvalidNumber,
          wavelength ? state::step::kReadScreenDistance : state::step::kReadWavelength));
    }
    states[k].ApertureMask = panels[k].barrier;
    states[k].Wavelength = *wavelength;
    states[k].ScreenDistance = *distance;
  }

  try {
    StartHeadlessGraphics(states.front());
    for (state::ProgramState& run : states) {
      ComputeInstantField(run, options.kernel, sweep.over == FigureSweep::Over::kPresets);
    }
  } catch (const platform::RunError& stop) {
    return ReportStop(stop);
  } catch (const platform::ExitStop& exit_stop) {
    return exit_stop.exit_status();
  }

  std::vector<FigureRun> runs;
  for (std::size_t k = 0; k < panels.size(); ++k) {
    runs.push_back({panels[k].name, panels[k].caption, &states[k]});
  }
  const FigureTitle title{
      sweep.over == FigureSweep::Over::kWavelength ? "" : options.wavelength,
      sweep.over == FigureSweep::Over::kDistance ? "" : options.distance,
  };
  auto drawn = DrawFigureBytes(options.figure, runs, title);
  if (const auto* message = std::get_if<1>(&drawn)) return WriteFailure(*message);
  int error = file.Begin();
  if (error == 0) error = file.Write(std::get<0>(drawn));
  if (error == 0) error = file.Commit();
  if (error != 0) {
    return WriteFailure("cannot write " + options.figure.file + ": " + std::strerror(error));
  }
  return 0;
}

// ---- End of figures.

int Render(const Options& options) {
  if (options.kernel != Kernel::kReference) diffraction::StartFieldWorkers();
  if (options.figure.sweep) return RenderSweep(options);
  const auto barrier = LoadBarrier(options);
  if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
  // The figure's second barrier is read with the first.
  std::optional<state::ApertureGrid> compare_barrier;
  if (!options.figure.compare.empty()) {
    const std::string preset = ComparePreset(options.figure);
    const auto loaded = LoadBarrier(preset, preset.empty() ? options.figure.compare : "");
    if (const auto* message = std::get_if<std::string>(&loaded)) return UsageFailure(*message);
    compare_barrier = std::get<state::ApertureGrid>(loaded);
  }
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

  // The screen as the run left it, before the figure's second run draws its dots.
  const platform::Framebuffer end_screen = platform::Screen();
  std::string figure_bytes;
  if (!options.figure.file.empty()) {
    state::ProgramState compare_state;
    std::vector<FigureRun> runs = {
        {BarrierName(options.preset, options.aperture_file), "", &run.state()}};
    if (compare_barrier) {
      compare_state.ApertureMask = *compare_barrier;
      compare_state.Wavelength = run.state().Wavelength;
      compare_state.ScreenDistance = run.state().ScreenDistance;
      try {
        ComputeInstantField(compare_state, options.kernel, false);
      } catch (const platform::RunError& error) {
        return ReportStop(error);
      }
      const std::string preset = ComparePreset(options.figure);
      runs.push_back(
          {BarrierName(preset, preset.empty() ? options.figure.compare : ""), "", &compare_state});
    }
    auto drawn = DrawFigureBytes(options.figure, runs, {options.wavelength, options.distance});
    if (const auto* message = std::get_if<1>(&drawn)) return WriteFailure(*message);
    figure_bytes = std::move(std::get<0>(drawn));
  }

  if (const auto message =
          WriteOutputs(options, run.state(), end_screen, std::move(figure_bytes), outputs)) {
    return WriteFailure(*message);
  }
  if (options.png_file.empty() && options.field_file.empty() && options.figure.file.empty()) {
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
