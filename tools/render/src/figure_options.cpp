#include "tools/render/figure_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iterator>

namespace tools::render {

namespace {

struct TextOption {
  std::string_view name;
  std::optional<std::string> FigureOptionTexts::*text;
};

constexpr TextOption kFigureOptions[] = {
    {"--figure", &FigureOptionTexts::file},
    {"--width", &FigureOptionTexts::width},
    {"--font-scale", &FigureOptionTexts::font_scale},
    {"--colormap", &FigureOptionTexts::colormap},
    {"--contrast", &FigureOptionTexts::contrast},
    {"--model", &FigureOptionTexts::model},
    {"--weights", &FigureOptionTexts::weights},
    {"--profile", &FigureOptionTexts::profile},
    {"--profile-axis", &FigureOptionTexts::profile_axis},
    {"--far-field", &FigureOptionTexts::far_field},
    {"--compare", &FigureOptionTexts::compare},
    {"--sweep", &FigureOptionTexts::sweep},
};

std::optional<int> WholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// A plain finite decimal number, all of the text.
std::optional<double> Number(std::string_view text) {
  if (text.empty() || static_cast<unsigned char>(text.front()) <= 32) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  // strtod also reads hexadecimal and "inf"; the prompt does not.
  if (copy.find_first_of("xXnN") != std::string::npos) return std::nullopt;
  return value;
}

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// One of the names, or nothing.
template <typename Value, std::size_t N>
std::optional<Value> OneOf(std::string_view text,
                           const std::pair<std::string_view, Value> (&choices)[N]) {
  for (const auto& [name, value] : choices) {
    if (text == name) return value;
  }
  return std::nullopt;
}

std::optional<std::string> ParseProfile(std::string_view text, tools::figure::Profile& profile) {
  const std::string complaint =
      "--profile must be row=J or column=I with J or I from 1 to 100, not '" + std::string(text) +
      "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return complaint;
  const std::string_view line = text.substr(0, equals);
  if (line != "row" && line != "column") return complaint;
  const std::optional<int> index = WholeNumber(text.substr(equals + 1), 1, 100);
  if (!index) return complaint;
  profile.line =
      line == "row" ? tools::figure::Profile::Line::kRow : tools::figure::Profile::Line::kColumn;
  profile.index = *index;
  return std::nullopt;
}

std::optional<std::string> ParseSweep(std::string_view text, FigureSweep& sweep) {
  if (text == "presets") {
    sweep.over = tools::figure::SweepOver::kPresets;
    return std::nullopt;
  }
  const std::string complaint =
      "--sweep must be wavelength=A:B:STEP, distance=A:B:STEP, phase=A:B:STEP or presets, not '" +
      std::string(text) + "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return complaint;
  const std::string_view over = text.substr(0, equals);
  if (over == "wavelength") {
    sweep.over = tools::figure::SweepOver::kWavelength;
  } else if (over == "distance") {
    sweep.over = tools::figure::SweepOver::kDistance;
  } else if (over == "phase") {
    sweep.over = tools::figure::SweepOver::kPhase;
  } else {
    return complaint;
  }
  std::string_view range = text.substr(equals + 1);
  std::optional<double> parts[3];
  for (int k = 0; k < 3; ++k) {
    const std::size_t colon = range.find(':');
    if ((colon == std::string_view::npos) != (k == 2)) return complaint;
    parts[k] = Number(range.substr(0, colon));
    if (!parts[k]) return complaint;
    if (k < 2) range.remove_prefix(colon + 1);
  }
  sweep.first = *parts[0];
  sweep.last = *parts[1];
  sweep.step = *parts[2];
  if (!(sweep.step > 0)) return "--sweep needs a STEP above 0, not '" + std::string(text) + "'";
  if (sweep.last < sweep.first) {
    return "--sweep needs B at least A, not '" + std::string(text) + "'";
  }
  if (sweep.over == tools::figure::SweepOver::kPhase && (sweep.first < 0 || sweep.last > 1)) {
    return "--sweep phase=A:B:STEP is in periods, from 0 to 1, not '" + std::string(text) + "'";
  }
  // A little slack, so that 2:7:0.5 ends at 7 despite the rounding of 0.5 steps.
  const double steps = std::floor((sweep.last - sweep.first) / sweep.step + 1e-9);
  if (steps + 1 > tools::figure::kLargestSweep) {
    const std::string count = steps + 1 > 1e9 ? "more than a billion" : NumberText(steps + 1);
    return "--sweep gives " + count + " panels, at most " +
           std::to_string(tools::figure::kLargestSweep) + " fit a sheet";
  }
  for (int k = 0; k <= static_cast<int>(steps); ++k) {
    sweep.values.push_back(NumberText(sweep.first + k * sweep.step));
  }
  return std::nullopt;
}

}  // namespace

bool IsFigureFlag(std::string_view name) {
  return name == "--far-field";
}

bool IsFigureOption(std::string_view name) {
  return std::any_of(std::begin(kFigureOptions), std::end(kFigureOptions),
                     [&](const TextOption& option) { return option.name == name; });
}

bool AnyFigureOption(const FigureOptionTexts& texts) {
  return std::any_of(std::begin(kFigureOptions), std::end(kFigureOptions),
                     [&](const TextOption& option) { return (texts.*option.text).has_value(); });
}

std::optional<std::string> TakeFigureOption(std::string_view name, std::string_view value,
                                            FigureOptionTexts& texts) {
  for (const TextOption& option : kFigureOptions) {
    if (option.name != name) continue;
    std::optional<std::string>& text = texts.*option.text;
    if (text) return std::string(name) + " given twice";
    if (value.empty()) return std::string(name) + " needs a non-empty value";
    text = std::string(value);
    return std::nullopt;
  }
  return "unknown option '" + std::string(name) + "'";
}

namespace {

// The file's ending chooses the kind.
std::optional<std::string> CheckFile(const std::string& file, FigureOptions& figure) {
  figure.file = file;
  const std::string lower = Lower(figure.file);
  const auto ends_with = [&](std::string_view suffix) {
    return lower.size() > suffix.size() && lower.ends_with(suffix);
  };
  if (ends_with(".png")) {
    figure.format = tools::figure::Format::kPng;
  } else if (ends_with(".svg")) {
    figure.format = tools::figure::Format::kSvg;
  } else if (ends_with(".pdf")) {
    figure.format = tools::figure::Format::kPdf;
  } else {
    return "--figure needs a file name ending in .png, .svg or .pdf, not '" + figure.file + "'";
  }
  return std::nullopt;
}

// --width and --font-scale: how large the figure and its text are.
std::optional<std::string> CheckSize(const FigureOptionTexts& texts, FigureOptions& figure) {
  if (texts.width) {
    if (figure.format != tools::figure::Format::kPng) {
      return std::string("--width is for a PNG figure (SVG and PDF are drawn in vectors)");
    }
    const std::optional<int> width =
        WholeNumber(*texts.width, tools::figure::kNarrowestFigure, tools::figure::kWidestFigure);
    if (!width) {
      return "--width must be a whole number of pixels from " +
             std::to_string(tools::figure::kNarrowestFigure) + " to " +
             std::to_string(tools::figure::kWidestFigure) + ", not '" + *texts.width + "'";
    }
    figure.width = *width;
  }
  if (texts.font_scale) {
    const std::optional<double> scale = Number(*texts.font_scale);
    if (!scale || *scale < tools::figure::kSmallestFontScale ||
        *scale > tools::figure::kLargestFontScale) {
      return "--font-scale must be a number from " + NumberText(tools::figure::kSmallestFontScale) +
             " to " + NumberText(tools::figure::kLargestFontScale) + ", not '" + *texts.font_scale +
             "'";
    }
    figure.font_scale = *scale;
  }
  return std::nullopt;
}

// --colormap and --contrast: how its values become colours.
std::optional<std::string> CheckColours(const FigureOptionTexts& texts, FigureOptions& figure) {
  if (texts.colormap) {
    static constexpr std::pair<std::string_view, tools::figure::Colormap> kMaps[] = {
        {"grey", tools::figure::Colormap::kGrey},
        {"viridis", tools::figure::Colormap::kViridis},
        {"inferno", tools::figure::Colormap::kInferno},
        {"magma", tools::figure::Colormap::kMagma},
        {"cividis", tools::figure::Colormap::kCividis},
    };
    const auto map = OneOf(*texts.colormap, kMaps);
    if (!map) {
      return "--colormap must be grey, viridis, inferno, magma or cividis, not '" +
             *texts.colormap + "'";
    }
    figure.colormap = *map;
  }
  if (texts.contrast) {
    static constexpr std::pair<std::string_view, tools::figure::Contrast> kContrasts[] = {
        {"share", tools::figure::Contrast::kShare},
        {"auto", tools::figure::Contrast::kAuto},
        {"sqrt", tools::figure::Contrast::kSqrt},
        {"log", tools::figure::Contrast::kLog},
    };
    const auto contrast = OneOf(*texts.contrast, kContrasts);
    if (!contrast) {
      return "--contrast must be share, auto, sqrt or log, not '" + *texts.contrast + "'";
    }
    figure.contrast = *contrast;
  }
  return std::nullopt;
}

// --profile and --compare: what a single figure adds.
std::optional<std::string> CheckAdditions(const FigureOptionTexts& texts,
                                          const OtherOptions& others, FigureOptions& figure) {
  if (texts.profile) {
    tools::figure::Profile profile;
    if (auto problem = ParseProfile(*texts.profile, profile)) return problem;
    profile.far_field = texts.far_field.has_value();
    // A snapshot has no far field to compare with: that is a time average.
    if (profile.far_field && !::field::IsTimeAveraged(figure.model)) {
      return std::string(
          "--far-field draws the far field, a time-averaged quantity, and the instant model is "
          "one moment: give --model intensity (or a far field) with it");
    }
    if (texts.profile_axis) {
      static constexpr std::pair<std::string_view, tools::figure::Profile::Axis> kAxes[] = {
          {"cells", tools::figure::Profile::Axis::kCells},
          {"sine", tools::figure::Profile::Axis::kSine},
      };
      const auto axis = OneOf(*texts.profile_axis, kAxes);
      if (!axis) return "--profile-axis must be cells or sine, not '" + *texts.profile_axis + "'";
      profile.axis = *axis;
    }
    figure.profile = profile;
  } else if (texts.far_field) {
    return std::string("--far-field needs --profile");
  } else if (texts.profile_axis) {
    return std::string("--profile-axis needs --profile");
  }
  if (texts.compare) {
    figure.compare = *texts.compare;
    if (figure.compare == "-" && others.aperture_from_stdin) {
      return std::string("only one barrier can come from standard input");
    }
  }
  return std::nullopt;
}

// --sweep, and what it replaces or excludes.
std::optional<std::string> CheckSweep(const FigureOptionTexts& texts, const OtherOptions& others,
                                      FigureOptions& figure) {
  if (!texts.sweep) return std::nullopt;
  FigureSweep sweep;
  if (auto problem = ParseSweep(*texts.sweep, sweep)) return problem;
  if (texts.compare) return std::string("--sweep and --compare do not go together");
  if (texts.profile) return std::string("--sweep and --profile do not go together");
  if (others.png || others.field) {
    return std::string("--png and --field show one run, not a --sweep");
  }
  switch (sweep.over) {
    case tools::figure::SweepOver::kWavelength:
      if (others.wavelength) return std::string("--sweep wavelength=... replaces --wavelength");
      break;
    case tools::figure::SweepOver::kDistance:
      if (others.distance) return std::string("--sweep distance=... replaces --distance");
      break;
    case tools::figure::SweepOver::kPresets:
      if (others.barrier) return std::string("--sweep presets replaces --preset and --aperture");
      break;
    case tools::figure::SweepOver::kPhase:
      if (figure.model != ::field::FieldModel::kInstant) {
        return std::string("--sweep phase=... shows the instant model, which alone has a phase");
      }
      break;
  }
  figure.sweep = std::move(sweep);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> CheckFigureOptions(const FigureOptionTexts& texts,
                                              const OtherOptions& others, FigureOptions& figure) {
  // --model and --weights choose what --field writes as well as what a figure shows.
  if (texts.model) {
    const auto model = ::field::ModelNamed(*texts.model);
    if (!model) {
      return "--model must be instant, intensity, fraunhofer or fraunhofer-squares, not '" +
             *texts.model + "'";
    }
    if (!texts.file && !others.field) return std::string("--model needs --field or --figure");
    figure.model = *model;
  }
  if (texts.weights) {
    const auto weights = ::field::WeightsNamed(*texts.weights);
    if (!weights) return "--weights must be none or huygens, not '" + *texts.weights + "'";
    if (!texts.file && !others.field) return std::string("--weights needs --field or --figure");
    figure.weights = *weights;
  }
  if (!texts.file) {
    for (const TextOption& option : kFigureOptions) {
      if (option.text != &FigureOptionTexts::model && option.text != &FigureOptionTexts::weights &&
          texts.*option.text) {
        return std::string(option.name) + " needs --figure";
      }
    }
    return std::nullopt;
  }

  if (auto problem = CheckFile(*texts.file, figure)) return problem;
  if (auto problem = CheckSize(texts, figure)) return problem;
  if (auto problem = CheckColours(texts, figure)) return problem;
  if (auto problem = CheckAdditions(texts, others, figure)) return problem;
  return CheckSweep(texts, others, figure);
}

bool SweepReplacesWavelength(const FigureOptions& figure) {
  return figure.sweep && figure.sweep->over == tools::figure::SweepOver::kWavelength;
}

bool SweepReplacesDistance(const FigureOptions& figure) {
  return figure.sweep && figure.sweep->over == tools::figure::SweepOver::kDistance;
}

bool SweepReplacesBarrier(const FigureOptions& figure) {
  return figure.sweep && figure.sweep->over == tools::figure::SweepOver::kPresets;
}

}  // namespace tools::render
