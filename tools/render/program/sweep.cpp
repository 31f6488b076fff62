/*
 * Renders a sheet with one panel per preset or per swept value, and gives both kinds of render a
 * way to draw a figure that returns a failure text for standard exceptions. Inputs, outputs and
 * the driver file are checked before the computing, and the sheet is written once it is drawn
 * whole. Panels, states and runs share one index. Panels point into the barriers and runs point
 * into the states, so neither of those vectors may grow once the pointers are taken.
 */
#include "sweep.h"

#include <cstring>
#include <exception>
#include <new>
#include <optional>

#include "barriers/presets.h"
#include "field/compute_field.h"
#include "field/model_readouts.h"
#include "platform/graphics/graphics.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"
#include "render_setup.h"
#include "state/step_address.h"
#include "tools/render/aperture_source.h"

namespace tools::render {

DrawnFigure DrawFigureBytes(const FigureOptions& figure, const std::vector<FigureRun>& runs,
                            const FigureTitle& title) {
  // An empty failure text is how callers recognise success. bad_alloc has to be caught first,
  // since it is itself a std::exception and the second handler would take it.
  try {
    return {.bytes = DrawFigureOf(figure, runs, title), .failure = {}};
  } catch (const std::bad_alloc&) {
    return {.bytes = {}, .failure = "cannot draw " + figure.file + ": out of memory"};
  } catch (const std::exception& error) {
    return {.bytes = {}, .failure = "cannot draw " + figure.file + ": " + error.what()};
  }
}

namespace {

// A panel of the sheet: its run's inputs as typed, and what it is called.
struct Panel {
  // Not owned: points into the vector given to PanelsOf, which must outlive the panel.
  const NamedAperture* aperture;
  std::string caption;
  // Kept as text, so that RenderSweep parses it as a typed number and the caption shows it
  // unchanged.
  std::string wavelength;
  std::string distance;
};

std::vector<Panel> PanelsOf(const Options& options, const FigureSweep& sweep,
                            const std::vector<NamedAperture>& apertures) {
  std::vector<Panel> panels;
  if (sweep.over == figure::SweepOver::kPresets) {
    for (const NamedAperture& aperture : apertures) {
      panels.push_back({&aperture, aperture.name, options.wavelength, options.distance});
    }
    return panels;
  }
  // Both are false for a phase sweep, whose panels then all get the same wavelength and distance
  // and differ in caption alone; the phase itself is applied when the figure is drawn.
  const bool over_wavelength = sweep.over == figure::SweepOver::kWavelength;
  const bool over_distance = sweep.over == figure::SweepOver::kDistance;
  const char* const quantity = over_wavelength ? "λ " : over_distance ? "D " : "ωt/2π ";
  for (const std::string& value : sweep.values) {
    // A distance sweep over "1" and "2" gives the captions "D 1" and "D 2", each with the
    // wavelength from the options. The list of barriers must not be empty here.
    panels.push_back({&apertures.front(), quantity + value,
                      over_wavelength ? value : options.wavelength,
                      over_distance ? value : options.distance});
  }
  return panels;
}

}  // namespace

int RenderSweep(const Options& options, StandardOutput& standard_output) {
  // The caller must have made sure that a sweep is set.
  const FigureSweep& sweep = *options.figure.sweep;
  // Started before the inputs are read, so that the threads come up in the meantime.
  if (options.kernel != Kernel::kReference) field::StartFieldWorkers();

  // Load: the barriers (each preset, or the one named), every panel's
  // numbers in the prompts' order, the driver file and the output.
  std::vector<NamedAperture> apertures;
  if (sweep.over == figure::SweepOver::kPresets) {
    for (const barriers::Preset& preset : barriers::Presets()) {
      // The empty file name marks a barrier that was not read from a file, and the check of the
      // outputs passes over it.
      apertures.push_back({preset.barrier, std::string(preset.name), ""});
    }
  } else {
    auto aperture = LoadAperture(options);
    if (const auto* message = std::get_if<std::string>(&aperture)) return UsageFailure(*message);
    apertures.push_back(std::move(std::get<NamedAperture>(aperture)));
  }
  // Taken once the list of barriers is complete, as the panels keep pointers into it.
  const std::vector<Panel> panels = PanelsOf(options, sweep, apertures);
  const FoundDriver driver = FindDriver();
  Outputs outputs;
  // The first barrier is enough: a sweep over values has no other, and presets have no files to
  // protect.
  if (const auto status =
          OpenCheckedOutputs(options, {&apertures.front()}, driver.driver_file, outputs)) {
    return *status;
  }
  // Sized once, so the addresses given to the runs below stay valid.
  std::vector<state::ProgramState> states(panels.size());
  for (std::size_t k = 0; k < panels.size(); ++k) {
    const std::optional<platform::Real6> wavelength =
        platform::ParseTypedReal(panels[k].wavelength);
    const std::optional<platform::Real6> distance = platform::ParseTypedReal(panels[k].distance);
    // If both numbers are invalid the stop names the wavelength's step, the one read first. The
    // first panel with an invalid number ends the sheet before anything is computed.
    if (!wavelength || !distance) {
      return ReportStop(standard_output,
                        platform::RunError(platform::RunErrorCode::kInvalidNumber,
                                           wavelength ? state::step::kReadScreenDistance
                                                      : state::step::kReadWavelength));
    }
    states[k].ApertureMask = panels[k].aperture->aperture;
    states[k].Wavelength = *wavelength;
    states[k].ScreenDistance = *distance;
  }
  if (!driver.present) return MissingDriver(driver);

  // Compute: every panel's run, then the sheet.
  try {
    // The values need no graphics, but a sheet, as every run, needs its
    // driver file.
    StartHeadlessGraphics(states.front(), driver.driver_path);
    platform::RequireGraphics();
    for (state::ProgramState& run : states) {
      // A sheet of presets may show a barrier without an open cell; in the other sweeps such a
      // barrier stops the run. One stop ends the whole sheet, with nothing written.
      ComputeInstantField(run, options.kernel, sweep.over == figure::SweepOver::kPresets);
    }
  } catch (const platform::RunError& stop) {
    return ReportStop(standard_output, stop);
  } catch (const platform::ExitStop& exit_stop) {
    return exit_stop.exit_status();
  }
  std::vector<FigureRun> runs;
  for (std::size_t k = 0; k < panels.size(); ++k) {
    runs.push_back({panels[k].aperture->name, panels[k].caption, &states[k]});
  }
  // The swept quantity is left out of the title, since each panel's caption gives its own value;
  // sweeps over presets or phase keep both.
  const FigureTitle title{
      sweep.over == figure::SweepOver::kWavelength ? "" : options.wavelength,
      sweep.over == figure::SweepOver::kDistance ? "" : options.distance,
  };
  DrawnFigure drawn = DrawFigureBytes(options.figure, runs, title);
  if (!drawn.failure.empty()) return WriteFailure(drawn.failure);

  // Write.
  std::vector<PendingOutput> pending = {
      {outputs.figure, options.figure.file, std::move(drawn.bytes)}};
  // Warnings follow a successful write, so a failed one ends with its status and no remarks about
  // a sheet that was not delivered.
  if (const int status = WriteAll(pending); status != 0) return status;
  std::vector<::field::SheetPanel> shown;
  for (std::size_t k = 0; k < panels.size(); ++k) {
    shown.push_back({panels[k].caption, states[k].ApertureMask, states[k].Wavelength.ToDouble(),
                     states[k].ScreenDistance.ToDouble()});
  }
  // Phase panels show the instant model whatever model the options name, so the warnings have to
  // be asked for that one.
  WriteWarnings(::field::SheetWarnings(shown, sweep.over == figure::SweepOver::kPhase
                                                  ? ::field::FieldModel::kInstant
                                                  : options.figure.look.model));
  return 0;
}

}  // namespace tools::render
