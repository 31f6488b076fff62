#include "tools/render/command_line.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iterator>
#include <optional>
#include <string>

#include "field/field_models.h"
#include "field/intensity_levels.h"
#include "tools/figure/options.h"

namespace tools::render {

namespace {

// What the arguments gave, before it is checked as a whole.
struct Given {
  Options options;
  std::string scale;
  std::string kernel;
  bool help = false;
  bool version = false;
  bool list = false;
  FigureOptionTexts figure;
};

// The options that take a value, with the text each one fills. --scale and
// --kernel may be given empty: their check after the loop names the value.
struct ValueOption {
  std::string_view name;
  std::string& (*field)(Given&);
  bool may_be_empty;
};

constexpr ValueOption kValueOptions[] = {
    {"--wavelength", [](Given& g) -> std::string& { return g.options.wavelength; }, false},
    {"--distance", [](Given& g) -> std::string& { return g.options.distance; }, false},
    {"--aperture", [](Given& g) -> std::string& { return g.options.aperture_file; }, false},
    {"--preset", [](Given& g) -> std::string& { return g.options.preset; }, false},
    {"--png", [](Given& g) -> std::string& { return g.options.png_file; }, false},
    {"--field", [](Given& g) -> std::string& { return g.options.field_file; }, false},
    {"--scale", [](Given& g) -> std::string& { return g.scale; }, true},
    {"--kernel", [](Given& g) -> std::string& { return g.kernel; }, true},
};
constexpr std::size_t kValueOptionCount = std::size(kValueOptions);

UsageError Usage(std::string message) {
  return UsageError{std::move(message)};
}

std::optional<int> ParseScale(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kLargestScale) return std::nullopt;
  return value;
}

// Walks the arguments once, filling `given` and marking the value options
// seen; the first usage error ends the walk.
class ArgumentReader {
 public:
  explicit ArgumentReader(std::span<const std::string_view> arguments) : arguments_(arguments) {}

  std::optional<UsageError> ReadAll(Given& given) {
    for (next_ = 0; next_ < arguments_.size();) {
      if (auto error = ReadOne(given, arguments_[next_++])) return error;
    }
    return std::nullopt;
  }

  bool Seen(std::string_view name) const {
    for (std::size_t v = 0; v < kValueOptionCount; ++v) {
      if (kValueOptions[v].name == name) return seen_[v];
    }
    return false;
  }

  bool AnyValueOption() const {
    return std::find(std::begin(seen_), std::end(seen_), true) != std::end(seen_);
  }

 private:
  std::optional<UsageError> ReadOne(Given& given, std::string_view argument) {
    if (argument == "--help" || argument == "-h") {
      given.help = true;
      return std::nullopt;
    }
    if (argument == "--version") {
      given.version = true;
      return std::nullopt;
    }
    if (argument == "--list-presets") {
      given.list = true;
      return std::nullopt;
    }
    if (!argument.starts_with("--")) {
      return Usage("unexpected argument '" + std::string(argument) + "'");
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    for (std::size_t v = 0; v < kValueOptionCount; ++v) {
      if (name == kValueOptions[v].name) return ReadValue(given, v, value);
    }
    if (IsFigureFlag(name)) {
      if (value) return Usage(std::string(name) + " takes no value");
      if (auto problem = TakeFigureOption(name, "on", given.figure)) return Usage(*problem);
      return std::nullopt;
    }
    if (IsFigureOption(name)) return ReadFigureValue(given, name, value);
    return Usage("unknown option '" + std::string(name) + "'");
  }

  // A figure option's value, after '=' or the next argument.
  std::optional<UsageError> ReadFigureValue(Given& given, std::string_view name,
                                            std::optional<std::string_view> value) {
    if (!value && next_ < arguments_.size()) value = arguments_[next_++];
    if (!value) return Usage(std::string(name) + " needs a value");
    if (auto problem = TakeFigureOption(name, *value, given.figure)) return Usage(*problem);
    return std::nullopt;
  }

  // The value after '=', or else the next argument.
  std::optional<UsageError> ReadValue(Given& given, std::size_t v,
                                      std::optional<std::string_view> value) {
    const ValueOption& option = kValueOptions[v];
    const std::string name(option.name);
    if (seen_[v]) return Usage(name + " given twice");
    if (!value && next_ < arguments_.size()) value = arguments_[next_++];
    if (!value) return Usage(name + " needs a value");
    if (value->empty() && !option.may_be_empty) return Usage(name + " needs a non-empty value");
    seen_[v] = true;
    option.field(given) = std::string(*value);
    return std::nullopt;
  }

  std::span<const std::string_view> arguments_;
  std::size_t next_ = 0;
  bool seen_[kValueOptionCount] = {};
};

// --help, --version or --list-presets, each alone; nothing for a render.
std::optional<std::variant<Options, UsageError>> ChooseAction(const Given& given,
                                                              bool any_value_option) {
  const int actions = int{given.help} + int{given.version} + int{given.list};
  if (actions > 1 || (actions == 1 && any_value_option)) {
    return Usage("--help, --version and --list-presets stand alone");
  }
  if (actions == 0) return std::nullopt;
  Options options;
  options.action = given.help      ? Action::kHelp
                   : given.version ? Action::kVersion
                                   : Action::kListPresets;
  return options;
}

// The checks of a render's options as a whole.
std::variant<Options, UsageError> CheckRender(const Given& given, bool seen_scale,
                                              bool seen_kernel) {
  Options options = given.options;
  const OtherOptions others{
      .wavelength = !options.wavelength.empty(),
      .distance = !options.distance.empty(),
      .barrier = !options.aperture_file.empty() || !options.preset.empty(),
      .aperture_from_stdin = options.aperture_file == "-",
      .png = !options.png_file.empty(),
      .field = !options.field_file.empty(),
  };
  if (auto problem = CheckFigureOptions(given.figure, others, options.figure)) {
    return Usage(*problem);
  }
  if (options.wavelength.empty() && !SweepReplacesWavelength(options.figure)) {
    return Usage("--wavelength is missing");
  }
  if (options.distance.empty() && !SweepReplacesDistance(options.figure)) {
    return Usage("--distance is missing");
  }
  if (SweepReplacesBarrier(options.figure)) {
    // --sweep presets stands for every barrier.
  } else if (options.aperture_file.empty() == options.preset.empty()) {
    return Usage("give either --aperture FILE or --preset NAME");
  }
  if (seen_scale) {
    if (options.png_file.empty()) return Usage("--scale needs --png");
    const std::optional<int> scale = ParseScale(given.scale);
    if (!scale) {
      return Usage("--scale must be a whole number from 1 to " + std::to_string(kLargestScale) +
                   ", not '" + given.scale + "'");
    }
    options.scale = *scale;
  }
  if (seen_kernel) {
    if (given.kernel == "fast") {
      options.kernel = Kernel::kFast;
    } else if (given.kernel == "reference") {
      options.kernel = Kernel::kReference;
    } else {
      return Usage("--kernel must be 'fast' or 'reference', not '" + given.kernel + "'");
    }
  }
  if (options.png_file == "-") {
    return Usage("--png needs a file name (a PNG does not go to standard output)");
  }
  return options;
}

}  // namespace

std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> arguments) {
  Given given;
  ArgumentReader reader(arguments);
  if (auto error = reader.ReadAll(given)) return *error;
  if (auto action = ChooseAction(given, reader.AnyValueOption() || AnyFigureOption(given.figure))) {
    return *action;
  }
  return CheckRender(given, reader.Seen("--scale"), reader.Seen("--kernel"));
}

namespace {

// The help's text with its one-line facts filled in from where they live.
std::string UsageTemplate() {
  return R"(Usage:
  diffraction-render --wavelength X --distance D (--aperture FILE | --preset NAME)
                     [--png FILE] [--scale N] [--field FILE] [--kernel fast|reference]
                     [--model M] [--weights W] [--figure FILE [figure options]]
  diffraction-render --list-presets
  diffraction-render --help
  diffraction-render --version

Runs the diffraction simulator without a keyboard or a window: the barrier
comes from a file or a preset, the picture goes to a PNG, the values to a CSV.

  --wavelength X   the wavelength, read as the program's prompt reads it
  --distance D     the distance from the barrier to the screen, likewise
  --aperture FILE  20 lines of 20 characters: line b is barrier row b from the
                   top, character a is column a from the left; '.' is an open
                   cell, '#' an opaque one. '-' reads standard input.
  --preset NAME    a named barrier (see --list-presets)
  --png FILE       the whole screen as the program shows it at its end,
                   640x480 in the 16-colour palette
  --scale N        enlarge the PNG by a whole factor N (1 to 16)
  --field FILE     the values as CSV, one row per screen point, i outer;
                   '-' writes standard output. The instant model:
                   i,j,field,level,real6 (with Huygens weights
                   i,j,field,percent); the others: i,j,intensity,percent
                   (12 significant digits; percent of n^2)
  --model M        what --field and --figure show, instant (default),
                   intensity, fraunhofer or fraunhofer-squares:
@MODELS@  --weights W      what --field and --figure weight each cell's wave by,
                   none (default) or huygens:
@WEIGHTS@  --kernel K       'fast' (default) or 'reference', the literal algorithm
  --list-presets   each preset's name, description and barrier text

Without --png, --field and --figure one summary line is printed.

Figures, drawn with cairo; the file's ending says the kind: .png, .svg, .pdf.
  --figure FILE    the barrier, the field as a colour map with axes from the
                   optical axis and a colour bar, and a title naming lambda,
                   D, the open cells n, the model and the Fresnel number
                   N_F = a^2/|lambda*D|, a the open cells' largest distance
                   along x or y from their centre, with its regime by
@REGIMES@  --profile row=J | column=I
                   add the values along that line as a chart in percent of
                   n^2 (for the instant model with the program's grey-level
                   thresholds, @THRESHOLDS@ %, as dashed
                   guides); the line is marked on the map
  --far-field      with --profile: also both far fields (Fraunhofer) of the
                   same open cells about their centre, their point sources'
                   and their unit squares'; not with the instant model, a
                   snapshot (the far field is a time average)
  --profile-axis A the profile against cells along the screen (default) or
                   against sine, sin(theta) seen from the open cells' centre;
                   for slits the chart marks d sin(theta) = m lambda and the
                   single slit's minima w sin(theta) = m lambda
  --colormap NAME  grey (default), viridis, inferno, magma or cividis
  --contrast C     share: 100*field/n^2 from 0 to 100, as the program's picture;
                   auto (default): the field's own range; sqrt: its square
                   root; log: its logarithm down to 1e-6 of the largest value
  --compare B      a second barrier, a preset's name or else a barrier file
                   ('-' reads standard input), with the same lambda and D:
                   both maps on one colour scale and a map of A - B
  --sweep S        a contact sheet, one map per run on one colour scale, at
                   most @PANELS@: wavelength=A:B:STEP (in place of
                   --wavelength), distance=A:B:STEP (in place of --distance),
                   phase=A:B:STEP (the instant model A to B periods after
                   the program's moment, 0 to 1), or presets (every preset,
                   in place of --preset or --aperture). Not with --compare,
                   --profile, --png or --field.
  --width PIXELS   a PNG figure's width, @WIDTHS@
  --font-scale F   every text F times as large, for slides (@FONT_SCALES@)

Exit status: 0 success; 1 graphics driver file not found; 2 usage error or
an output that cannot be written; 106 invalid number; 200 division by zero;
205 overflow (the report is the program's "Runtime error" line on standard
output).
)";
}

// `text` in lines of at most `width` characters, each after `indent` blanks.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t width) {
  std::string lines;
  std::string line;
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    if (!line.empty() && indent + line.size() + 1 + word.size() > width) {
      lines += std::string(indent, ' ') + line + '\n';
      line.clear();
    }
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  if (!line.empty()) lines += std::string(indent, ' ') + line + '\n';
  return lines;
}

std::string Filled(std::string text, std::string_view mark, const std::string& with) {
  const std::size_t at = text.find(mark);
  if (at != std::string::npos) text.replace(at, mark.size(), with);
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

std::string Thresholds() {
  std::string text;
  for (std::size_t k = 0; k < field::kGreyLevelThresholds.size(); ++k) {
    if (k > 0) text += k + 1 == field::kGreyLevelThresholds.size() ? " and " : ", ";
    text += std::to_string(field::kGreyLevelThresholds[k]);
  }
  return text;
}

}  // namespace

std::string_view UsageText() {
  using field::FieldModel;
  static const std::string text = [] {
    std::string usage = UsageTemplate();
    for (const auto& [mark, with] : {
             std::pair{
                 "@MODELS@",
                 Wrapped(field::ModelDescription(FieldModel::kInstant), 19, 79) +
                     Wrapped(field::ModelDescription(FieldModel::kIntensity), 19, 79) +
                     Wrapped(field::ModelDescription(FieldModel::kFraunhofer), 19, 79) +
                     Wrapped(field::ModelDescription(FieldModel::kFraunhoferSquares), 19, 79)},
             std::pair{"@WEIGHTS@",
                       Wrapped(field::WeightsDescription(field::Weights::kNone), 19, 79) +
                           Wrapped(field::WeightsDescription(field::Weights::kHuygens), 19, 79)},
             std::pair{"@REGIMES@", Wrapped(field::kRegimeRule, 19, 79)},
             std::pair{"@THRESHOLDS@", Thresholds()},
             std::pair{"@PANELS@", std::to_string(figure::kLargestSweep)},
             std::pair{"@WIDTHS@", std::to_string(figure::kNarrowestFigure) + " to " +
                                       std::to_string(figure::kWidestFigure) + " (default " +
                                       std::to_string(figure::kDefaultWidth) + ")"},
             std::pair{"@FONT_SCALES@", Number(figure::kSmallestFontScale) + " to " +
                                            Number(figure::kLargestFontScale)},
         }) {
      usage = Filled(usage, mark, with);
    }
    return usage;
  }();
  return text;
}

}  // namespace tools::render
