// The options of diffraction-render's figures (--figure and what goes with
// it), as the command line gives them and as they are once checked.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field/field_models.h"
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
  std::string file;  // empty: no figure
  figure::Format format = figure::Format::kPng;
  int width = figure::kDefaultWidth;
  double font_scale = 1;
  figure::Colormap colormap = figure::Colormap::kGrey;
  figure::Contrast contrast = figure::Contrast::kAuto;
  // What --field and the figure show; --field follows it too.
  ::field::FieldModel model = ::field::FieldModel::kInstant;
  ::field::Weights weights = ::field::Weights::kNone;  // of --field and the figure
  std::optional<figure::Profile> profile;
  std::string compare;  // a preset's name or a barrier file; "-" standard input
  std::optional<FigureSweep> sweep;
};

// The figure options as typed, before they are checked against each other.
struct FigureOptionTexts {
  std::optional<std::string> file, width, font_scale, colormap, contrast, model, weights, profile,
      profile_axis, far_field, compare, sweep;
};

// Whether any figure option was given.
bool AnyFigureOption(const FigureOptionTexts& texts);

// Whether `name` is a figure option; if so takes its text, or says what is wrong.
// A flag (--far-field) takes no value: its text is "on".
bool IsFigureOption(std::string_view name);
bool IsFigureFlag(std::string_view name);
std::optional<std::string> TakeFigureOption(std::string_view name, std::string_view value,
                                            FigureOptionTexts& texts);

// What the rest of the command line says, as far as the figure cares.
struct OtherOptions {
  bool wavelength = false;
  bool distance = false;
  bool barrier = false;  // --aperture or --preset
  bool aperture_from_stdin = false;
  bool png = false;
  bool field = false;
};

// Checks the texts against each other and the rest; a message when they do not fit.
std::optional<std::string> CheckFigureOptions(const FigureOptionTexts& texts,
                                              const OtherOptions& others, FigureOptions& figure);

// Whether the rest of the command line is complete without what a sweep replaces.
bool SweepReplacesWavelength(const FigureOptions& figure);
bool SweepReplacesDistance(const FigureOptions& figure);
bool SweepReplacesBarrier(const FigureOptions& figure);

}  // namespace tools::render
