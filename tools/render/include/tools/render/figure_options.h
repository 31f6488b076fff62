// The options of diffraction-render's figures (--figure and what goes with
// it), once read, and the readers of their two compound values.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/figure/options.h"

namespace tools::render {

// A series of runs, one panel each.
struct FigureSweep {
  figure::SweepOver over = figure::SweepOver::kWavelength;
  // The values as they would be typed at the prompt, one per panel (none for
  // presets), and the series as written for the title.
  std::vector<std::string> values;
  double first = 0;
  double last = 0;
  double step = 0;
};

struct FigureOptions {
  std::string file;  // empty: no figure; "-": standard output
  // The figure's look, drawn as it is; its model is also what --field writes.
  figure::Look look;
  bool format_given = false;  // --format, needed for standard output
  std::string compare;        // a preset's name or a barrier file; "-" standard input
  std::optional<FigureSweep> sweep;
};

// --profile row=J | column=I; a message when the text is not one.
std::optional<std::string> ReadProfile(std::string_view text, figure::Profile& profile);

// --sweep over=A:B:STEP | presets, its values listed; a message when the
// text is not one or gives too many panels.
std::optional<std::string> ReadSweep(std::string_view text, FigureSweep& sweep);

// Whether the rest of the command line is complete without what a sweep replaces.
bool SweepReplacesWavelength(const FigureOptions& figure);
bool SweepReplacesDistance(const FigureOptions& figure);
bool SweepReplacesBarrier(const FigureOptions& figure);

}  // namespace tools::render
