#include "figure_run.h"

#include <cmath>
#include <future>
#include <stdexcept>

#include "field/compute_field.h"
#include "field/show_pattern.h"
#include "tools/render/field_kernel.h"
#ifndef DIFFRACTION_NO_FIGURES
#include "tools/figure/figure.h"
#include "tools/figure/intensity.h"
#endif

namespace tools::render {

void ComputeClassicField(state::ProgramState& state, Kernel kernel, bool allow_closed) {
  std::int16_t open = 0;
  for (const std::int16_t cell : state.ApertureMask)
    open = static_cast<std::int16_t>(open + (cell == 1));
  state.OpenCellCount = open;
  ComputeFieldWith(kernel, state);
  // The picture of a barrier without an open cell stops at its first point.
  if (state.OpenCellCount == 0 && !allow_closed) {
    field::IntensityLevelOf(state.ScreenField(1, 1), 0);
  }
}

#ifndef DIFFRACTION_NO_FIGURES

namespace {

figure::Format FormatOf(FigureFormat format) {
  switch (format) {
    case FigureFormat::kPng:
      return figure::Format::kPng;
    case FigureFormat::kSvg:
      return figure::Format::kSvg;
    case FigureFormat::kPdf:
      return figure::Format::kPdf;
  }
  return figure::Format::kPng;
}

figure::Colormap ColormapOf(FigureColormap map) {
  switch (map) {
    case FigureColormap::kGrey:
      return figure::Colormap::kGrey;
    case FigureColormap::kViridis:
      return figure::Colormap::kViridis;
    case FigureColormap::kInferno:
      return figure::Colormap::kInferno;
    case FigureColormap::kMagma:
      return figure::Colormap::kMagma;
    case FigureColormap::kCividis:
      return figure::Colormap::kCividis;
  }
  return figure::Colormap::kGrey;
}

figure::Contrast ContrastOf(FigureContrast contrast) {
  switch (contrast) {
    case FigureContrast::kShare:
      return figure::Contrast::kShare;
    case FigureContrast::kAuto:
      return figure::Contrast::kAuto;
    case FigureContrast::kSqrt:
      return figure::Contrast::kSqrt;
    case FigureContrast::kLog:
      return figure::Contrast::kLog;
  }
  return figure::Contrast::kAuto;
}

std::vector<double> ClassicValues(const state::ProgramState& state) {
  std::vector<double> values;
  values.reserve(static_cast<std::size_t>(state::kScreenSize * state::kScreenSize));
  for (const platform::Real6 value : state.ScreenField) values.push_back(value.ToDouble());
  return values;
}

std::string SweepText(const FigureSweep& sweep) {
  const char* over = sweep.over == FigureSweep::Over::kWavelength ? "λ" : "D";
  return std::string(over) + " from " + figure::ShortNumber(sweep.first) + " to " +
         figure::ShortNumber(sweep.last) + " by " + figure::ShortNumber(sweep.step);
}

}  // namespace

std::string DrawFigureOf(const FigureOptions& options, const std::vector<FigureRun>& runs,
                         const FigureTitle& title) {
  figure::Figure drawn;
  drawn.kind = options.sweep              ? figure::Kind::kSweep
               : !options.compare.empty() ? figure::Kind::kCompare
                                          : figure::Kind::kSingle;
  drawn.format = FormatOf(options.format);
  drawn.width = options.width;
  drawn.colormap = ColormapOf(options.colormap);
  drawn.contrast = ContrastOf(options.contrast);
  drawn.model =
      options.model == FigureModel::kClassic ? figure::Model::kClassic : figure::Model::kIntensity;
  drawn.wavelength = title.wavelength;
  drawn.distance = title.distance;
  if (options.sweep) {
    drawn.sweep = options.sweep->over == FigureSweep::Over::kPresets ? "one map per preset"
                                                                     : SweepText(*options.sweep);
  }
  if (options.profile) {
    drawn.profile = figure::Profile{
        options.profile->row ? figure::Profile::Line::kRow : figure::Profile::Line::kColumn,
        options.profile->index};
  }

  // The intensity model of every run at once: each is independent of the others.
  std::vector<std::future<std::vector<double>>> intensities;
  if (drawn.model == figure::Model::kIntensity) {
    for (const FigureRun& run : runs) {
      intensities.push_back(std::async(std::launch::async, [&run] {
        return figure::IntensityField(run.state->ApertureMask, run.state->Wavelength.ToDouble(),
                                      run.state->ScreenDistance.ToDouble());
      }));
    }
  }
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const FigureRun& run = runs[k];
    figure::RunMap map;
    map.name = run.name;
    map.caption = run.caption;
    map.barrier = run.state->ApertureMask;
    map.open_cells = run.state->OpenCellCount;
    map.wavelength = run.state->Wavelength.ToDouble();
    map.distance = run.state->ScreenDistance.ToDouble();
    map.field =
        drawn.model == figure::Model::kIntensity ? intensities[k].get() : ClassicValues(*run.state);
    drawn.runs.push_back(std::move(map));
  }
  return figure::DrawFigure(drawn);
}

#else

std::string DrawFigureOf(const FigureOptions&, const std::vector<FigureRun>&, const FigureTitle&) {
  throw std::runtime_error("this build of the renderer draws no figures");
}

#endif  // DIFFRACTION_NO_FIGURES

}  // namespace tools::render
