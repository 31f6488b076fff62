/*
 * Turns the arguments into an Options value or a UsageError holding one message. A single pass
 * notes which options were seen and stores their texts; the checks that involve several options
 * wait until the pass is over, so options may come in any order. Figure options go to
 * TakeFigureOption during the pass and to CheckFigureOptions after it. The first problem met ends
 * the parse, so the order of the checks decides which message the user sees.
 */
#include "command_line.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

namespace render {

namespace {

// The options that take a value, with the field each one fills.
struct ValueOption {
  std::string_view name;
  // A pointer to member, so that one loop can store into whichever string of Options the matching
  // row names.
  std::string Options::*field;
};

// ParseCommandLine sizes seen_value from this table and indexes both alike, so a new row gets its
// duplicate and empty-value checks without further code.
constexpr ValueOption kValueOptions[] = {
    {"--wavelength", &Options::wavelength},  {"--distance", &Options::distance},
    {"--aperture", &Options::aperture_file}, {"--preset", &Options::preset},
    {"--png", &Options::png_file},           {"--field", &Options::field_file},
};

UsageError Usage(std::string message) {
  return UsageError{std::move(message)};
}

// Only a text that is a number to its last character passes. from_chars skips no spaces and takes
// no plus sign, so " 2" and "+2" fail, as does an empty text.
std::optional<int> ParseScale(std::string_view text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Without the end test "2x" would read as 2. A number too large for int is caught by the error
  // code, before the range test.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < 1 || value > kLargestScale) return std::nullopt;
  return value;
}

}  // namespace

std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> arguments) {
  Options options;
  bool seen_list = false;
  bool seen_help = false;
  bool seen_version = false;
  std::string scale_text;
  std::string kernel_text;
  bool seen_scale = false;
  bool seen_kernel = false;
  bool seen_value[std::size(kValueOptions)] = {};
  FigureOptionTexts figure_texts;

  for (std::size_t k = 0; k < arguments.size(); ++k) {
    std::string_view argument = arguments[k];
    // The options without a value are compared whole, before any '=' is split off, so "--help=x"
    // does not match here. Repeating one only sets its flag again.
    if (argument == "--help" || argument == "-h") {
      seen_help = true;
      continue;
    }
    if (argument == "--version") {
      seen_version = true;
      continue;
    }
    if (argument == "--list-presets") {
      seen_list = true;
      continue;
    }
    // A lone "-" is refused here too; as the value in "--aperture -" it never reaches this test,
    // because take_value has already stepped over it.
    if (!argument.starts_with("--")) {
      return Usage("unexpected argument '" + std::string(argument) + "'");
    }
    std::string_view name = argument;
    std::optional<std::string_view> value;
    // Only the first '=' splits, so "--sweep=wavelength=1:5:1" gives the name "--sweep" and the
    // value "wavelength=1:5:1".
    if (const std::size_t equals = argument.find('='); equals != std::string_view::npos) {
      name = argument.substr(0, equals);
      value = argument.substr(equals + 1);
    }
    // Taking the next argument advances k, so this may be called only once per option. That
    // argument is taken whatever it looks like, which lets "--distance -5" through to the number
    // reader but also makes "--preset --png" name a preset "--png". An attached value leaves k
    // alone, and "--png=" yields a value that is present but empty.
    auto take_value = [&]() -> std::optional<std::string_view> {
      if (value) return value;
      if (k + 1 < arguments.size()) return arguments[++k];
      return std::nullopt;
    };

    bool known = false;
    for (std::size_t v = 0; v < std::size(kValueOptions); ++v) {
      if (name != kValueOptions[v].name) continue;
      known = true;
      if (seen_value[v]) return Usage(std::string(name) + " given twice");
      const std::optional<std::string_view> text = take_value();
      if (!text) return Usage(std::string(name) + " needs a value");
      // The checks after the loop take an empty field to mean that the option was not given, so an
      // empty value has to be stopped here.
      if (text->empty()) return Usage(std::string(name) + " needs a non-empty value");
      seen_value[v] = true;
      options.*kValueOptions[v].field = std::string(*text);
    }
    // A continue inside the table loop would only move on to the next row, so the match is carried
    // out in this flag.
    if (known) continue;
    // Both stay as text until the loop is done, since --scale depends on a --png that may come
    // later. An empty value passes here and is refused by the checks further down.
    if (name == "--scale" || name == "--kernel") {
      bool& seen = name == "--scale" ? seen_scale : seen_kernel;
      if (seen) return Usage(std::string(name) + " given twice");
      const std::optional<std::string_view> text = take_value();
      if (!text) return Usage(std::string(name) + " needs a value");
      seen = true;
      (name == "--scale" ? scale_text : kernel_text) = std::string(*text);
      continue;
    }
    if (IsFigureOption(name)) {
      const std::optional<std::string_view> text = take_value();
      if (!text) return Usage(std::string(name) + " needs a value");
      // An empty value is handed on as it is, unlike for the options of the table; a returned text
      // is the message for the user.
      if (auto problem = TakeFigureOption(name, *text, figure_texts)) return Usage(*problem);
      continue;
    }
    return Usage("unknown option '" + std::string(name) + "'");
  }

  // Counts different actions, not occurrences: "--help --help" gives 1 and passes, "--help
  // --version" gives 2 and is refused below.
  const int actions = int{seen_help} + int{seen_version} + int{seen_list};
  // One search covers all the options of the table, while those kept outside it have to be named
  // one by one.
  const bool any_render_option =
      std::find(std::begin(seen_value), std::end(seen_value), true) != std::end(seen_value) ||
      seen_scale || seen_kernel || figure_texts.file || figure_texts.width ||
      figure_texts.colormap || figure_texts.contrast || figure_texts.model ||
      figure_texts.profile || figure_texts.compare || figure_texts.sweep;
  if (actions > 1 || (actions == 1 && any_render_option)) {
    return Usage("--help, --version and --list-presets stand alone");
  }
  // The actions return before the checks below, which would otherwise demand a wavelength from a
  // plain --help. Without one of them the action keeps its default, kRender.
  if (seen_help) {
    options.action = Action::kHelp;
    return options;
  }
  if (seen_version) {
    options.action = Action::kVersion;
    return options;
  }
  if (seen_list) {
    options.action = Action::kListPresets;
    return options;
  }

  const OtherOptions others{
      .wavelength = !options.wavelength.empty(),
      .distance = !options.distance.empty(),
      .barrier = !options.aperture_file.empty() || !options.preset.empty(),
      .aperture_from_stdin = options.aperture_file == "-",
      .png = !options.png_file.empty(),
      .field = !options.field_file.empty(),
  };
  // This has to come before the checks for missing options: they ask options.figure whether a
  // sweep stands in for a value, and nothing earlier in the parse fills it.
  if (auto problem = CheckFigureOptions(figure_texts, others, options.figure)) {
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
    // Equal emptiness means that both were given or neither was, so this one message serves both
    // mistakes.
    return Usage("give either --aperture FILE or --preset NAME");
  }
  // The flag is tested and not the text, so that "--scale=" is still judged. With --png present, 1
  // and 16 pass while 0 and 17 are refused; without --scale the default of 1 stays.
  if (seen_scale) {
    if (options.png_file.empty()) return Usage("--scale needs --png");
    const std::optional<int> scale = ParseScale(scale_text);
    if (!scale) {
      return Usage("--scale must be a whole number from 1 to " + std::to_string(kLargestScale) +
                   ", not '" + scale_text + "'");
    }
    options.scale = *scale;
  }
  if (seen_kernel) {
    if (kernel_text == "fast") {
      options.kernel = Kernel::kFast;
    } else if (kernel_text == "reference") {
      options.kernel = Kernel::kReference;
    } else {
      return Usage("--kernel must be 'fast' or 'reference', not '" + kernel_text + "'");
    }
  }
  // For --aperture and --field a "-" names a standard stream; here it would otherwise be taken as
  // a file name.
  if (options.png_file == "-") {
    return Usage("--png needs a file name (a PNG does not go to standard output)");
  }
  return options;
}

// The view points into a string literal, so it stays valid for the whole run. Limits such as the
// 16 of --scale are written out by hand and must be changed together with their constants.
std::string_view UsageText() {
  return R"(Usage:
  diffraction-render --wavelength X --distance D (--aperture FILE | --preset NAME)
                     [--png FILE] [--scale N] [--field FILE] [--kernel fast|reference]
                     [--figure FILE [figure options]]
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
  --field FILE     the values as CSV: i,j,field,level,real6, one row per
                   screen point, i outer; '-' writes standard output
  --kernel K       'fast' (default) or 'reference', the literal algorithm
  --list-presets   each preset's name, description and barrier text

Without --png, --field and --figure one summary line is printed.

Figures, drawn with cairo; the file's ending says the kind: .png, .svg, .pdf.
  --figure FILE    the barrier, the field as a colour map with axes and a
                   colour bar, and a title naming lambda, D, the open cells n,
                   the model and the Fresnel number 100/(lambda*D) with its
                   regime (near field, intermediate, far field)
  --profile row=J | column=I
                   add the values along that line as a chart in percent of
                   n^2, with the classic picture's grey-level thresholds
                   (20, 35, 45, 60, 75, 90 %) as guides; the line is marked
                   on the map
  --colormap NAME  grey (default), viridis, inferno, magma or cividis
  --contrast C     share: 100*field/n^2 from 0 to 100, as the classic picture;
                   auto (default): the field's own range; sqrt: its square
                   root; log: its logarithm down to 1e-6 of the largest value
  --model M        classic (default): ScreenField, the square of the sum of
                   the waves at one instant, the program's own values in its
                   exact Real6 arithmetic; intensity: (sum of sin kr)^2 + (sum
                   of cos kr)^2, twice the square of the same waves averaged
                   over a period (what a screen records; largest value n^2
                   too), computed in double arithmetic. --field and --png
                   always show the classic values.
  --compare B      a second barrier, a preset's name or else a barrier file
                   ('-' reads standard input), with the same lambda and D:
                   both maps on one colour scale and a map of A - B
  --sweep S        a contact sheet, one map per run on one colour scale, at
                   most 36: wavelength=A:B:STEP (in place of --wavelength),
                   distance=A:B:STEP (in place of --distance), or presets
                   (every preset, in place of --preset or --aperture). Not
                   with --compare, --profile, --png or --field.
  --width PIXELS   a PNG figure's width, 320 to 10000 (default 1600)

Exit status: 0 success; 1 graphics driver file not found; 2 usage error or
an output that cannot be written; 106 invalid number; 200 division by zero;
205 overflow (the report is the program's "Runtime error" line on standard
output).
)";
}

}  // namespace render
