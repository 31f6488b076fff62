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
#include "figure_file.h"
#include "figure_run.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/key_source.h"
#include "platform/png.h"
#include "platform/real6.h"
#include "platform/stop.h"
#include "presets.h"
#include "progress_bar.h"

#ifndef DIFFRACTION_DRIVER_PATH
#error "DIFFRACTION_DRIVER_PATH names the directory of the graphics driver file"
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

// The barrier of a preset or a file; a message when there is none.
std::variant<app::ApertureGrid, std::string> LoadBarrier(const std::string& preset_name,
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
    return DescribeError(shown_name, {app::kBarrierSize + 1, 0, "more than 20 lines"});
  }
  return std::get<app::ApertureGrid>(parsed);
}

std::variant<app::ApertureGrid, std::string> LoadBarrier(const Options& options) {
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
void StartGraphics(app::ProgramState& state) {
  platform::UseHeadlessDisplay();
  platform::DetectGraph(state.GraphDriver, state.GraphMode);
  platform::InitGraph(state.GraphDriver, state.GraphMode, DIFFRACTION_DRIVER_PATH);
}

void RunSimulator(app::ProgramState& state, const app::ApertureGrid& barrier, Kernel kernel,
                  ProgressBar& progress) {
  StartGraphics(state);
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

// ---- Figures (--figure): the runs beyond the main one and the file.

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

void ReportStop(const platform::RunError& stop) {
  std::fputs(platform::FormatRunErrorReport(stop).c_str(), stdout);
  std::fflush(stdout);
}

std::optional<std::string> WriteFigure(FigureFile& file, const FigureOptions& figure,
                                       const std::vector<FigureRun>& runs,
                                       const FigureTitle& title) {
  std::string bytes;
  try {
    bytes = DrawFigureOf(figure, runs, title);
  } catch (const std::exception& error) {
    return "cannot draw " + figure.file + ": " + error.what();
  }
  return file.Commit(bytes);
}

// A contact sheet: one run per value of the sweep, or per preset.
int RenderSweep(const Options& options) {
  const FigureSweep& sweep = *options.figure.sweep;
  struct Panel {
    std::string name;
    std::string caption;
    app::ApertureGrid barrier;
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
                        std::get<app::ApertureGrid>(barrier),
                        over_wavelength ? value : options.wavelength,
                        over_wavelength ? options.distance : value});
    }
  }
  // Every number is read before anything is computed, in the prompts' order.
  std::vector<app::ProgramState> states(panels.size());
  for (std::size_t k = 0; k < panels.size(); ++k) {
    const std::optional<platform::Real6> wavelength = ReadNumber(panels[k].wavelength);
    const std::optional<platform::Real6> distance = ReadNumber(panels[k].distance);
    if (!wavelength || !distance) {
      ReportStop(platform::RunError(
          platform::RunErrorCode::kInvalidNumber,
          wavelength ? app::step::kReadScreenDistance : app::step::kReadWavelength));
      return static_cast<int>(platform::RunErrorCode::kInvalidNumber);
    }
    states[k].ApertureMask = panels[k].barrier;
    states[k].Wavelength = *wavelength;
    states[k].ScreenDistance = *distance;
  }
  auto opened = FigureFile::Open(options.figure.file);
  if (const auto* message = std::get_if<std::string>(&opened)) return UsageFailure(*message);
  FigureFile& file = std::get<FigureFile>(opened);

  try {
    StartGraphics(states.front());
    for (app::ProgramState& state : states) {
      ComputeClassicField(state, options.kernel, sweep.over == FigureSweep::Over::kPresets);
    }
  } catch (const platform::RunError& stop) {
    ReportStop(stop);
    return static_cast<int>(stop.code());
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
  if (auto problem = WriteFigure(file, options.figure, runs, title)) return UsageFailure(*problem);
  return 0;
}

// ---- End of figures.

int Render(const Options& options) {
  if (options.figure.sweep) return RenderSweep(options);
  const auto barrier = LoadBarrier(options);
  if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
  // The figure's second barrier is read with the first.
  std::optional<app::ApertureGrid> compare_barrier;
  if (!options.figure.compare.empty()) {
    const std::string preset = ComparePreset(options.figure);
    const auto loaded = LoadBarrier(preset, preset.empty() ? options.figure.compare : "");
    if (const auto* message = std::get_if<std::string>(&loaded)) return UsageFailure(*message);
    compare_barrier = std::get<app::ApertureGrid>(loaded);
  }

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
  std::optional<FigureFile> figure_file;
  if (!options.figure.file.empty()) {
    auto opened = FigureFile::Open(options.figure.file);
    if (const auto* message = std::get_if<std::string>(&opened)) return UsageFailure(*message);
    figure_file.emplace(std::move(std::get<FigureFile>(opened)));
  }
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
  // The screen as the run left it, before the figure's second run draws its dots.
  const platform::Framebuffer end_screen = platform::Screen();
  app::ProgramState compare_state;
  if (!stop && compare_barrier) {
    compare_state.ApertureMask = *compare_barrier;
    compare_state.Wavelength = state.Wavelength;
    compare_state.ScreenDistance = state.ScreenDistance;
    try {
      ComputeClassicField(compare_state, options.kernel, false);
    } catch (const platform::RunError& error) {
      stop = error;
    }
  }

  int status = 0;
  if (!options.png_file.empty()) {
    const int error = platform::WritePng(end_screen, options.png_file, options.scale);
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

  if (figure_file) {
    std::vector<FigureRun> runs = {
        {BarrierName(options.preset, options.aperture_file), "", &state}};
    if (compare_barrier) {
      const std::string preset = ComparePreset(options.figure);
      runs.push_back(
          {BarrierName(preset, preset.empty() ? options.figure.compare : ""), "", &compare_state});
    }
    if (auto problem = WriteFigure(*figure_file, options.figure, runs,
                                   {options.wavelength, options.distance})) {
      status = UsageFailure(*problem);
    }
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
  } else if (options.png_file.empty() && options.figure.file.empty()) {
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
