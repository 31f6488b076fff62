/*
 * Counts the open cells and computes the field of one run, and draws finished runs as a figure.
 * ComputeInstantField fills a state that already holds its barrier, wavelength and distance;
 * DrawFigureOf then reads such states through the pointers in its runs, so they must stay alive
 * and unchanged until it returns. Each panel's values are computed in a task of their own and
 * collected in the order of the runs. With DIFFRACTION_NO_FIGURES defined the computing stays and
 * the drawing becomes a throw.
 */
#include "figure_run.h"

#include <cmath>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <system_error>

#include "field/compute_field.h"
#include "field/field_models.h"
#include "field/intensity_levels.h"
#include "tools/render/field_kernel.h"
#ifndef DIFFRACTION_NO_FIGURES
#include "tools/figure/figure.h"
#endif

namespace tools::render {

void ComputeInstantField(state::ProgramState& state, Kernel kernel, bool allow_closed) {
  std::int16_t open = 0;
  // A cell counts as open when it is exactly 1; another value adds nothing.
  for (const std::int16_t cell : state.ApertureMask)
    open = static_cast<std::int16_t>(open + (cell == 1));
  state.OpenCellCount = open;
  // The sum runs for a closed barrier too, and the check for one follows it, so a stop raised by
  // the sum comes first.
  ComputeFieldWith(kernel, {state.ApertureMask, state.Wavelength, state.ScreenDistance},
                   state.ScreenField);
  // The picture of a barrier without an open cell stops at its first point.
  if (state.OpenCellCount == 0 && !allow_closed) {
    ::field::IntensityLevelOf(state.ScreenField(1, 1), 0);
  }
}

#ifndef DIFFRACTION_NO_FIGURES

namespace {

// Whatever is neither wavelength nor distance is worded as a phase, so the caller has to handle a
// sweep of presets before coming here.
std::string SweepText(const FigureSweep& sweep) {
  const char* over = sweep.over == figure::SweepOver::kWavelength ? "λ"
                     : sweep.over == figure::SweepOver::kDistance ? "D"
                                                                  : "phase ωt/2π";
  return std::string(over) + " from " + figure::ShortNumber(sweep.first) + " to " +
         figure::ShortNumber(sweep.last) + " by " + figure::ShortNumber(sweep.step);
}

// The values a panel shows: the model's, or for a phase sweep the instant
// model that many periods after the program's moment (which is its exact
// values).
std::vector<double> FieldOf(const FigureOptions& options, const FigureRun& run, std::size_t k) {
  const state::ProgramState& state = *run.state;
  // A phase sweep takes its panel's value from position k, so runs must hold one entry per swept
  // value, in the same order. The model chosen in the options is not used for it.
  if (options.sweep && options.sweep->over == figure::SweepOver::kPhase) {
    const double phase = std::strtod(options.sweep->values[k].c_str(), nullptr);
    // An exact zero takes this way, typed as "0" or "0.0"; "1", one whole period on, goes through
    // the wave sums below.
    if (phase == 0)
      return ::field::ModelField(state, ::field::FieldModel::kInstant, options.look.weights);
    return ::field::InstantFieldAtPhase(
        ::field::WaveSumsOf(state.ApertureMask, state.Wavelength.ToDouble(),
                            state.ScreenDistance.ToDouble(), options.look.weights),
        phase);
  }
  return ::field::ModelField(state, options.look.model, options.look.weights);
}

}  // namespace

std::string DrawFigureOf(const FigureOptions& options, const std::vector<FigureRun>& runs,
                         const FigureTitle& title) {
  figure::Figure drawn;
  // A sweep is tested first and so wins over a compared barrier.
  drawn.kind = options.sweep              ? figure::Kind::kSweep
               : !options.compare.empty() ? figure::Kind::kCompare
                                          : figure::Kind::kSingle;
  // Assigns just the Look base of the figure; the fields set before and after it are untouched.
  static_cast<figure::Look&>(drawn) = options.look;
  drawn.wavelength = title.wavelength;
  drawn.distance = title.distance;
  if (options.sweep) {
    drawn.sweep_over = options.sweep->over;
    drawn.sweep = options.sweep->over == figure::SweepOver::kPresets ? "one map per preset"
                                                                     : SweepText(*options.sweep);
  }

  // Every panel's values at once: each is independent of the others. Where
  // no thread can start (a tight memory limit) a panel's values are computed
  // here when they are wanted.
  std::vector<std::future<std::vector<double>>> fields;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    // k is captured by value because the loop moves on before the task runs. The references stay
    // valid: a future from std::async waits for its running task when destroyed, also when an
    // exception leaves this function.
    const auto values = [&options, &runs, k] { return FieldOf(options, runs[k], k); };
    try {
      fields.push_back(std::async(std::launch::async, values));
    } catch (const std::system_error&) {
      fields.push_back(std::async(std::launch::deferred, values));
    }
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const FigureRun& run = runs[k];
    figure::RunMap map;
    map.name = run.name;
    map.caption = run.caption;
    map.aperture = run.state->ApertureMask;
    map.open_cells = run.state->OpenCellCount;
    map.wavelength = run.state->Wavelength.ToDouble();
    map.distance = run.state->ScreenDistance.ToDouble();
    // Waits for the panel's task, or runs it now if it was deferred; an exception thrown in the
    // task comes out here.
    map.field = fields[k].get();
    drawn.runs.push_back(std::move(map));
  }
  return figure::DrawFigure(drawn);
}

#else

// DrawFigureBytes catches this and turns it into a failure text.
std::string DrawFigureOf(const FigureOptions&, const std::vector<FigureRun>&, const FigureTitle&) {
  throw std::runtime_error("this build of the renderer draws no figures");
}

#endif  // DIFFRACTION_NO_FIGURES

}  // namespace tools::render
