// The figures' runs beyond the main one: a contact sheet of runs (--sweep),
// and the figure's bytes drawn from finished runs.
#pragma once

#include <string>
#include <vector>

#include "figure_run.h"
#include "tools/render/command_line.h"
#include "tools/render/figure_options.h"
#include "tools/render/outputs.h"

namespace tools::render {

// A figure file's bytes, or why they could not be drawn.
struct DrawnFigure {
  std::string bytes;
  std::string failure;  // empty when drawn
};

DrawnFigure DrawFigureBytes(const FigureOptions& figure, const std::vector<FigureRun>& runs,
                            const FigureTitle& title);

// A contact sheet: one run per value of the sweep, or per preset.
int RenderSweep(const Options& options, StandardOutput& standard_output);

}  // namespace tools::render
