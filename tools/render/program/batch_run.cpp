#include "batch_run.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "app/frame_and_labels.h"
#include "app/pattern_drawing.h"
#include "app/run.h"
#include "barriers/cell_keys.h"
#include "field/compute_field.h"
#include "figure_run.h"
#include "platform/console/key_source.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "render_setup.h"
#include "state/program_state.h"
#include "sweep.h"
#include "tools/render/aperture_source.h"
#include "tools/render/field_kernel.h"
#include "tools/render/progress_bar.h"
#include "tools/render/summary_line.h"

namespace tools::render {

namespace {

// The barrier's 400 keys in the editor's order, on the keyboard queue.
void TypeAperture(const state::ApertureGrid& aperture) {
  for (const char key : barriers::CellKeys(aperture)) {
    platform::PushCharacterKey(static_cast<std::uint8_t>(key));
  }
}

// The program's run with what a user would type given beforehand: the
// numbers, the barrier's keys on the keyboard queue, a display that shows
// nothing; the field by the chosen kernel with a progress bar; the end
// label drawn, and no wait for "k". A stop leaves the framebuffer as it
// was. The field begun ahead, if any, is finished when it is the one asked.
class BatchRun final : public app::Run {
 public:
  BatchRun(std::string_view driver_path, const Numbers& numbers,
           const state::ApertureGrid& aperture, Kernel kernel, ProgressBar& progress,
           field::FieldAhead* ahead)
      : app::Run(driver_path),
        numbers_(numbers),
        aperture_(aperture),
        kernel_(kernel),
        progress_(progress),
        ahead_(ahead) {}

 private:
  void ReadParameters() override {
    mutable_state().Wavelength = numbers_.wavelength;
    mutable_state().ScreenDistance = numbers_.distance;
  }

  void StartGraphics() override {
    platform::UseHeadlessDisplay();
    app::Run::StartGraphics();
    TypeAperture(aperture_);
  }

  void ComputeField() override {
    const field::PointsSummed points_summed = [&](int column, int first_row, int last_row) {
      app::DrawProgressDots(column, first_row, last_row);
      if (last_row == state::kScreenSize) progress_.Update(column, state::kScreenSize);
    };
    const field::FieldSetup setup = app::FieldSetupOf(state());
    if (ahead_ != nullptr && ahead_->Sums(setup)) {
      ahead_->Finish(mutable_state().ScreenField, points_summed);
    } else {
      ComputeFieldWith(kernel_, setup, mutable_state().ScreenField, points_summed);
    }
    progress_.Finish();
  }

  void WaitForEnd() override { app::DrawEndLabel(); }

  Numbers numbers_;
  const state::ApertureGrid& aperture_;
  Kernel kernel_;
  ProgressBar& progress_;
  field::FieldAhead* ahead_;
};

}  // namespace

namespace {

// What a single render reads before it computes, each resolved once.
struct Loaded {
  NamedAperture aperture;
  std::optional<NamedAperture> compared;  // --compare's
  // Read at once, an invalid one reported after the outputs are checked,
  // where the prompts would read them.
  std::variant<Numbers, platform::RunError> numbers;
  FoundDriver driver;
  Outputs outputs;
  std::optional<field::FieldAhead> ahead;  // the main run's field, begun on the workers
};

// Reads the barriers and the numbers, finds the driver file and opens the
// outputs. The field is begun as soon as its inputs are read: the workers'
// threads start while the rest is read, and the sum runs while the checks
// run and the program draws its screen and types the barrier (a figure's
// second barrier is summed after it). The status of a failure, or nothing.
std::optional<int> Load(const Options& options, Loaded& loaded) {
  auto aperture = LoadAperture(options);
  if (const auto* message = std::get_if<std::string>(&aperture)) return UsageFailure(*message);
  loaded.aperture = std::move(std::get<NamedAperture>(aperture));
  const bool fast_kernel = options.kernel != Kernel::kReference;
  if (fast_kernel) field::StartFieldWorkers(loaded.aperture.aperture);
  loaded.numbers = ReadNumbers(options);
  if (const auto* numbers = std::get_if<Numbers>(&loaded.numbers); fast_kernel && numbers) {
    if (options.figure.compare.empty()) field::EndWorkersWithNextField();
    loaded.ahead.emplace(field::FieldSetup{.aperture = loaded.aperture.aperture,
                                           .wavelength = numbers->wavelength,
                                           .distance = numbers->distance});
  }
  if (!options.figure.compare.empty()) {
    auto compared = LoadComparedAperture(options.figure.compare);
    if (const auto* message = std::get_if<std::string>(&compared)) return UsageFailure(*message);
    loaded.compared = std::move(std::get<NamedAperture>(compared));
  }
  loaded.driver = FindDriver();
  std::vector<const NamedAperture*> apertures = {&loaded.aperture};
  if (loaded.compared) apertures.push_back(&*loaded.compared);
  return OpenCheckedOutputs(options, apertures, loaded.driver.driver_file, loaded.outputs);
}

// The figure's bytes from the finished main run, with the compared
// barrier's run computed first; the status of a stop, or nothing.
std::optional<int> DrawFigure(const Options& options, Loaded& loaded,
                              const state::ProgramState& main_run, state::ProgramState& compared,
                              StandardOutput& standard_output, std::string& bytes) {
  std::vector<FigureRun> runs = {{loaded.aperture.name, "", &main_run}};
  if (loaded.compared) {
    loaded.ahead.reset();  // the workers, for the second run
    compared.ApertureMask = loaded.compared->aperture;
    compared.Wavelength = main_run.Wavelength;
    compared.ScreenDistance = main_run.ScreenDistance;
    try {
      ComputeInstantField(compared, options.kernel, false);
    } catch (const platform::RunError& error) {
      return ReportStop(standard_output, error);
    }
    runs.push_back({loaded.compared->name, "", &compared});
  }
  DrawnFigure drawn = DrawFigureBytes(options.figure, runs, {options.wavelength, options.distance});
  if (!drawn.failure.empty()) return WriteFailure(drawn.failure);
  bytes = std::move(drawn.bytes);
  return std::nullopt;
}

}  // namespace

int RenderBatch(const Options& options, StandardOutput& standard_output) {
  if (options.figure.sweep) return RenderSweep(options, standard_output);

  // Load: every input read and every output checked before the run.
  Loaded loaded;
  if (const auto status = Load(options, loaded)) return *status;
  if (const auto* error = std::get_if<platform::RunError>(&loaded.numbers)) {
    return ReportStop(standard_output, *error);
  }
  if (!loaded.driver.present) return MissingDriver(loaded.driver);

  // Compute: the program's run, then what the figure adds.
  ProgressBar progress(stderr, isatty(STDERR_FILENO) == 1);
  BatchRun run(loaded.driver.driver_path, std::get<Numbers>(loaded.numbers),
               loaded.aperture.aperture, options.kernel, progress,
               loaded.ahead ? &*loaded.ahead : nullptr);
  try {
    run.Execute();
  } catch (const platform::RunError& error) {
    progress.Finish();
    return ReportStop(standard_output, error);
  } catch (const platform::ExitStop& exit_stop) {
    progress.Finish();
    return exit_stop.exit_status();
  }
  // A figure's second run computes only: the framebuffer stays the run's.
  const platform::Framebuffer& end_screen = platform::DrawnFramebuffer();
  std::string figure_bytes;
  state::ProgramState compared_run;  // a figure's second barrier's
  if (!options.figure.file.empty()) {
    if (const auto status =
            DrawFigure(options, loaded, run.state(), compared_run, standard_output, figure_bytes)) {
      return *status;
    }
  }

  // Write: every output, or none.
  std::vector<PendingOutput> pending;
  if (const auto failure =
          AddRunOutputs(options, run.state(), end_screen, loaded.outputs, pending)) {
    return OutputFailure(failure->path, failure->error);
  }
  if (!options.figure.file.empty()) {
    pending.push_back({loaded.outputs.figure, options.figure.file, std::move(figure_bytes)});
  }
  if (const int status = WriteAll(pending); status != 0) return status;
  // What the models' outputs show, said where the model misleads.
  if (!options.field_file.empty() || !options.figure.file.empty()) {
    std::vector<const state::ProgramState*> shown = {&run.state()};
    if (loaded.compared) shown.push_back(&compared_run);
    WriteWarnings(RunWarnings(options.figure.look.model, shown));
  }
  if (options.png_file.empty() && options.field_file.empty() && options.figure.file.empty()) {
    standard_output.Append(SummaryLine(run.state()) + "\n");
  }
  return 0;
}

}  // namespace tools::render
