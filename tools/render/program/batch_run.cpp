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
#include "platform/framebuffer/driver_location.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "state/program_state.h"
#include "sweep.h"
#include "tools/render/aperture_source.h"
#include "tools/render/field_csv.h"
#include "tools/render/field_kernel.h"
#include "tools/render/progress_bar.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FROM_PROGRAM)
#error "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FROM_PROGRAM locate the driver file"
#endif

namespace tools::render {

namespace {

// The barrier's 400 keys in the editor's order, on the keyboard queue.
void TypeAperture(const state::ApertureGrid& barrier) {
  for (const char key : barriers::CellKeys(barrier)) {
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

int RenderBatch(const Options& options, StandardOutput& standard_output) {
  const bool fast_kernel = options.kernel != Kernel::kReference;
  if (options.figure.sweep) {
    if (fast_kernel) field::StartFieldWorkers();
    return RenderSweep(options, standard_output);
  }
  const auto barrier = LoadAperture(options);
  if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
  // The threads first: starting each takes a while, the more so on a busy
  // machine, and they start one another while the rest is read and checked.
  if (fast_kernel) field::StartFieldWorkers(std::get<state::ApertureGrid>(barrier));
  // Read now, an invalid one reported after the checks below, where the
  // prompts would read them. The field is begun on the workers at once,
  // summed while the checks run and the run draws the screen and types the
  // barrier; a figure's second barrier is summed after it.
  const auto numbers = ReadNumbers(options);
  std::optional<field::FieldAhead> ahead;
  if (fast_kernel && std::holds_alternative<Numbers>(numbers)) {
    if (options.figure.compare.empty()) field::EndWorkersWithNextField();
    ahead.emplace(field::FieldSetup{.aperture = std::get<state::ApertureGrid>(barrier),
                                    .wavelength = std::get<Numbers>(numbers).wavelength,
                                    .distance = std::get<Numbers>(numbers).distance});
  }
  // The figure's second barrier is read with the first.
  std::optional<state::ApertureGrid> compare_aperture;
  if (!options.figure.compare.empty()) {
    const std::string preset = ComparePreset(options.figure);
    const auto loaded = LoadAperture(preset, preset.empty() ? options.figure.compare : "");
    if (const auto* message = std::get_if<std::string>(&loaded)) return UsageFailure(*message);
    compare_aperture = std::get<state::ApertureGrid>(loaded);
  }
  Outputs outputs;
  if (const auto message = OpenOutputs(options, outputs)) return UsageFailure(*message);
  // Found once: the outputs are checked against the driver file the run reads.
  const std::string driver_path =
      platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH);
  if (const auto message =
          RefuseInputsAsOutputs(options, platform::DriverFileFor(driver_path),
                                {{"--png", options.png_file, outputs.png},
                                 {"--field", options.field_file, outputs.field},
                                 {"--figure", options.figure.file, outputs.figure}})) {
    return UsageFailure(*message);
  }
  if (const auto* error = std::get_if<platform::RunError>(&numbers)) {
    return ReportStop(standard_output, *error);
  }

  ProgressBar progress(stderr, isatty(STDERR_FILENO) == 1);
  BatchRun run(driver_path, std::get<Numbers>(numbers), std::get<state::ApertureGrid>(barrier),
               options.kernel, progress, ahead ? &*ahead : nullptr);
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
  const platform::Framebuffer& end_framebuffer = platform::DrawnFramebuffer();
  std::string figure_bytes;
  state::ProgramState compare_state;
  if (!options.figure.file.empty()) {
    std::vector<FigureRun> runs = {
        {ApertureName(options.preset, options.aperture_file), "", &run.state()}};
    if (compare_aperture) {
      ahead.reset();  // the workers, for the second run
      compare_state.ApertureMask = *compare_aperture;
      compare_state.Wavelength = run.state().Wavelength;
      compare_state.ScreenDistance = run.state().ScreenDistance;
      try {
        ComputeInstantField(compare_state, options.kernel, false);
      } catch (const platform::RunError& error) {
        return ReportStop(standard_output, error);
      }
      const std::string preset = ComparePreset(options.figure);
      runs.push_back(
          {ApertureName(preset, preset.empty() ? options.figure.compare : ""), "", &compare_state});
    }
    DrawnFigure drawn =
        DrawFigureBytes(options.figure, runs, {options.wavelength, options.distance});
    if (!drawn.failure.empty()) return WriteFailure(drawn.failure);
    figure_bytes = std::move(drawn.bytes);
  }

  if (const auto message =
          WriteOutputs(options, run.state(), end_framebuffer, std::move(figure_bytes), outputs)) {
    return WriteFailure(*message);
  }
  // What the models' outputs show, said where the model misleads.
  if (!options.field_file.empty() || !options.figure.file.empty()) {
    std::vector<const state::ProgramState*> shown = {&run.state()};
    if (compare_aperture) shown.push_back(&compare_state);
    WriteWarnings(RunWarnings(options.figure.model, shown));
  }
  if (options.png_file.empty() && options.field_file.empty() && options.figure.file.empty()) {
    standard_output.Append(SummaryLine(run.state()) + "\n");
  }
  return 0;
}

}  // namespace tools::render
