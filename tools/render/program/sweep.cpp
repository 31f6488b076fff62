#include "sweep.h"

#include <cstring>
#include <exception>
#include <optional>

#include "app/run.h"
#include "barriers/presets.h"
#include "field/model_readouts.h"
#include "platform/files/output_file.h"
#include "platform/framebuffer/driver_location.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"
#include "state/step_address.h"
#include "tools/render/aperture_source.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FROM_PROGRAM)
#error "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FROM_PROGRAM locate the driver file"
#endif

namespace tools::render {

void StartHeadlessGraphics(state::ProgramState& state) {
  platform::UseHeadlessDisplay();
  app::InitGraphics(state, platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM,
                                                           DIFFRACTION_DRIVER_PATH));
}

DrawnFigure DrawFigureBytes(const FigureOptions& figure, const std::vector<FigureRun>& runs,
                            const FigureTitle& title) {
  try {
    return {.bytes = DrawFigureOf(figure, runs, title), .failure = {}};
  } catch (const std::exception& error) {
    return {.bytes = {}, .failure = "cannot draw " + figure.file + ": " + error.what()};
  }
}

int RenderSweep(const Options& options, StandardOutput& standard_output) {
  const FigureSweep& sweep = *options.figure.sweep;
  struct Panel {
    std::string name;
    std::string caption;
    state::ApertureGrid barrier;
    std::string wavelength;
    std::string distance;
  };
  std::vector<Panel> panels;
  if (sweep.over == figure::SweepOver::kPresets) {
    for (const barriers::Preset& preset : barriers::Presets()) {
      panels.push_back({std::string(preset.name), std::string(preset.name), preset.barrier,
                        options.wavelength, options.distance});
    }
  } else {
    const auto barrier = LoadAperture(options);
    if (const auto* message = std::get_if<std::string>(&barrier)) return UsageFailure(*message);
    const bool over_wavelength = sweep.over == figure::SweepOver::kWavelength;
    const bool over_distance = sweep.over == figure::SweepOver::kDistance;
    for (const std::string& value : sweep.values) {
      panels.push_back({ApertureName(options.preset, options.aperture_file),
                        (over_wavelength ? "λ "
                         : over_distance ? "D "
                                         : "ωt/2π ") +
                            value,
                        std::get<state::ApertureGrid>(barrier),
                        over_wavelength ? value : options.wavelength,
                        over_distance ? value : options.distance});
    }
  }
  platform::OutputFile file;
  if (const int error = file.Open(options.figure.file); error != 0) {
    return UsageFailure(CannotWrite(options.figure.file, error));
  }
  if (const auto message =
          RefuseInputsAsOutputs(options,
                                platform::DriverFileFor(platform::RelocatableDriverPath(
                                    DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH)),
                                {{"--figure", options.figure.file, file}})) {
    return UsageFailure(*message);
  }
  // Every number is read before anything is computed, in the prompts' order.
  std::vector<state::ProgramState> states(panels.size());
  for (std::size_t k = 0; k < panels.size(); ++k) {
    const std::optional<platform::Real6> wavelength =
        platform::ParseTypedReal(panels[k].wavelength);
    const std::optional<platform::Real6> distance = platform::ParseTypedReal(panels[k].distance);
    if (!wavelength || !distance) {
      return ReportStop(standard_output,
                        platform::RunError(platform::RunErrorCode::kInvalidNumber,
                                           wavelength ? state::step::kReadScreenDistance
                                                      : state::step::kReadWavelength));
    }
    states[k].ApertureMask = panels[k].barrier;
    states[k].Wavelength = *wavelength;
    states[k].ScreenDistance = *distance;
  }

  try {
    // The values need no graphics, but a sheet, as every run, needs its
    // driver file.
    StartHeadlessGraphics(states.front());
    platform::RequireGraphics();
    for (state::ProgramState& run : states) {
      ComputeInstantField(run, options.kernel, sweep.over == figure::SweepOver::kPresets);
    }
  } catch (const platform::RunError& stop) {
    return ReportStop(standard_output, stop);
  } catch (const platform::ExitStop& exit_stop) {
    return exit_stop.exit_status();
  }

  std::vector<FigureRun> runs;
  for (std::size_t k = 0; k < panels.size(); ++k) {
    runs.push_back({panels[k].name, panels[k].caption, &states[k]});
  }
  const FigureTitle title{
      sweep.over == figure::SweepOver::kWavelength ? "" : options.wavelength,
      sweep.over == figure::SweepOver::kDistance ? "" : options.distance,
  };
  const DrawnFigure drawn = DrawFigureBytes(options.figure, runs, title);
  if (!drawn.failure.empty()) return WriteFailure(drawn.failure);
  int error = file.Begin();
  if (error == 0) error = file.Write(drawn.bytes);
  if (error == 0) error = file.Finish();
  if (error == 0) {
    platform::HoldEndSignals();
    error = file.Commit();
  }
  if (error != 0) return WriteFailure(CannotWrite(options.figure.file, error));
  std::vector<::field::SheetPanel> shown;
  for (std::size_t k = 0; k < panels.size(); ++k) {
    shown.push_back({panels[k].caption, states[k].ApertureMask, states[k].Wavelength.ToDouble(),
                     states[k].ScreenDistance.ToDouble()});
  }
  WriteWarnings(::field::SheetWarnings(shown, sweep.over == figure::SweepOver::kPhase
                                                  ? ::field::FieldModel::kInstant
                                                  : options.figure.model));
  return 0;
}

}  // namespace tools::render
