/*
 * Turns the program's arguments into checked Options or a UsageError, and writes the help from the
 * same table. Given first collects the last text of each option, without judging it. ChooseAction
 * then settles requests such as --help; for a render, each given option's setter runs in the
 * table's order, and CheckTogether tests the finished options against each other. An option is
 * identified throughout by its place in kOptions, which is also its slot in Given, so the order of
 * the rows matters to both reading and help. The first problem found ends the parse.
 */
#include "tools/render/command_line.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "field/field_models.h"
#include "field/intensity_levels.h"
#include "state/program_state.h"
#include "tools/figure/options.h"

namespace tools::render {

namespace {

// Where --help lists an option, and what it is: a request that stands alone
// (--help), one that takes no value (--far-field), or one with a value.
enum class Section { kRun, kAction, kFigure };

// Declared ahead because Setter takes an Option and Option in turn holds a Setter.
struct Option;

// Reads an option's text into the options, checked against the option's own
// range; a message when the text does not fit.
using Setter = std::optional<std::string> (*)(const Option& option, std::string_view text,
                                              Options& options);

// One option, declared once: its help, reading, range check and the field it
// sets all come from here.
struct Option {
  // The full name with both dashes, as Find compares it. The short form -h is turned into --help
  // before the lookup and has no row.
  std::string_view name;
  std::string_view value;  // the value's form in the help ("FILE"); empty: it takes none
  std::string_view help;   // paragraphs apart by '\n'; {marks} filled in by the help
  Section section = Section::kRun;
  // Names are parted by exactly one blank: a double blank would produce an empty name, which
  // EveryNeedIsAnOption refuses at compile time. Empty means the option depends on no other.
  std::string_view needs;  // given only with one of these options ("--field --figure")
  // Both ends belong to the range. A double holds the whole-number limits exactly, so WholeNumber
  // and Decimal can share the two fields; rows without a number leave them at 0 and no reader
  // looks at them.
  double lowest = 0;       // a number's range, for the check and the help's {range}
  double highest = 0;
  // Null in the rows of Section::kAction. ParseCommandLine calls it without a test, which holds
  // because ChooseAction returns a result whenever such a row is given, before the loop over the
  // setters starts.
  Setter set = nullptr;  // none for a request that stands alone
  // Read by ChooseAction for rows of Section::kAction; elsewhere the default has no effect.
  Action action = Action::kRender;
};

// --- The readers of a value, each with the complaint that names the option.

std::string Complaint(const Option& option, std::string_view must, std::string_view text) {
  // For instance, "--kernel must be fast or reference, not 'quick'". `must` carries the allowed
  // values and is put together by the caller.
  return std::string(option.name) + " must be " + std::string(must) + ", not '" +
         std::string(text) + "'";
}

// %g drops trailing zeros, so a limit of 1.0 reads "1". It keeps six significant digits: a limit
// such as 1234567 would appear as 1.23457e+06, while the check itself still uses the exact value.
std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Used both in the complaints and for the help's {range}, so the two show the same limits.
std::string RangeText(const Option& option) {
  return NumberText(option.lowest) + " to " + NumberText(option.highest);
}

// Empty text is refused because CheckTogether takes an empty string in the options to mean that
// the option was not given. Anything else is copied unchanged; what it means is not examined here.
std::optional<std::string> Text(const Option& option, std::string_view text, std::string& into) {
  if (text.empty()) return std::string(option.name) + " needs a non-empty value";
  into = std::string(text);
  return std::nullopt;
}

// `into` is written only after every check has passed, so a bad value leaves the default in place.
// `what` names the kind of number in the complaint, such as "a whole number of pixels".
std::optional<std::string> WholeNumber(const Option& option, std::string_view text, int& into,
                                       std::string_view what) {
  int value = 0;
  // from_chars skips no leading blanks and takes no plus sign, so " 4" and "+4" fail. It needs no
  // terminating zero, which a string_view does not promise.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Three ways to fail: no digits or a number too large for int sets `error`; in "4x" reading
  // stops at the x, so `end` falls short of the text's end; and a number that was read may lie
  // outside the range.
  if (error != std::errc() || end != text.data() + text.size() || value < option.lowest ||
      value > option.highest) {
    return Complaint(option, std::string(what) + " from " + RangeText(option), text);
  }
  into = value;
  return std::nullopt;
}

// A plain finite decimal number, all of the text, within the range.
std::optional<std::string> Decimal(const Option& option, std::string_view text, double& into) {
  // strtod needs a terminated string, and the view may be a piece of a longer argument, so the
  // text is copied first.
  const std::string copy(text);
  char* end = nullptr;
  // strtod would skip leading white space, so a first character of 32 or below is turned away
  // before it is called, as is empty text. `end` then stays null and the test below fails. The
  // cast keeps bytes above 127 from counting as negative. A number too large for a double comes
  // back as infinity and fails the range; the range test is written as a negated "inside" so that
  // NaN fails it too.
  const double value = copy.empty() || static_cast<unsigned char>(copy.front()) <= 32
                           ? NAN
                           : std::strtod(copy.c_str(), &end);
  // strtod also reads hexadecimal and "inf"; the prompt does not.
  if (end != copy.c_str() + copy.size() || !(value >= option.lowest && value <= option.highest) ||
      copy.find_first_of("xXnN") != std::string::npos) {
    return Complaint(option, "a number from " + RangeText(option), text);
  }
  into = value;
  return std::nullopt;
}

// The match is exact and tells capitals from small letters. The list of names grows during the
// search and is used only when the loop ends without a match; `into` is then unchanged.
template <typename Value, std::size_t N>
std::optional<std::string> OneOf(const Option& option, std::string_view text,
                                 const std::array<std::pair<std::string_view, Value>, N>& choices,
                                 Value& into) {
  std::string names;
  for (std::size_t k = 0; k < N; ++k) {
    if (text == choices[k].first) {
      into = choices[k].second;
      return std::nullopt;
    }
    // With three choices the separators are nothing, a comma and "or", giving "png, svg or pdf";
    // with two the second is also the last, giving "cells or sine".
    names += (k == 0 ? "" : k + 1 == N ? " or " : ", ") + std::string(choices[k].first);
  }
  return Complaint(option, names, text);
}

// Changes the letters A to Z alone and does not consult the locale, so the bytes of other
// characters in a file name stay as they are.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

// The kind a figure file's name ends in.
std::optional<figure::Format> FormatOfEnding(std::string_view file) {
  const std::string lower = Lower(file);
  for (const auto& [ending, format] :
       {std::pair{".png", figure::Format::kPng}, std::pair{".svg", figure::Format::kSvg},
        std::pair{".pdf", figure::Format::kPdf}}) {
    // The name must be longer than the ending: "Plot.PNG" counts as a PNG, but ".png" by itself,
    // with four characters against four, does not.
    if (lower.size() > std::string_view(ending).size() && lower.ends_with(ending)) return format;
  }
  return std::nullopt;
}

// The names are spelled as string_view so that the pairs have exactly the element type OneOf
// takes; bare literals would give pairs of another type.
constexpr std::array kKernels = {std::pair{std::string_view("fast"), Kernel::kFast},
                                 std::pair{std::string_view("reference"), Kernel::kReference}};
constexpr std::array kFormats = {std::pair{std::string_view("png"), figure::Format::kPng},
                                 std::pair{std::string_view("svg"), figure::Format::kSvg},
                                 std::pair{std::string_view("pdf"), figure::Format::kPdf}};
// A user's names of the values, as the modules that own them give them.
template <typename Named, std::size_t N, typename Value>
constexpr std::array<std::pair<std::string_view, Value>, N> Pairs(const Named (&named)[N],
                                                                  Value Named::*value) {
  // The member pointer lets one template read structs whose value fields have different names
  // (map, contrast, page). N comes from the source array, so a name added there is accepted by the
  // option without a change here.
  std::array<std::pair<std::string_view, Value>, N> pairs{};
  for (std::size_t k = 0; k < N; ++k) pairs[k] = {named[k].name, named[k].*value};
  return pairs;
}
constexpr auto kColormaps = Pairs(figure::kColormapNames, &figure::ColormapName::map);
constexpr auto kContrasts = Pairs(figure::kContrastNames, &figure::ContrastName::contrast);
constexpr auto kPages = Pairs(figure::kPageKindNames, &figure::PageKindName::page);
constexpr std::array kAxes = {std::pair{std::string_view("cells"), figure::Profile::Axis::kCells},
                              std::pair{std::string_view("sine"), figure::Profile::Axis::kSine}};

// The models and the weights, in the field module's words.
constexpr std::array kModelList = {field::FieldModel::kInstant, field::FieldModel::kIntensity,
                                   field::FieldModel::kFraunhofer,
                                   field::FieldModel::kFraunhoferSquares};
// The order in this list and in kModelList is visible to the user: HelpOf marks the first entry
// "(default)" and lists the rest in turn. The first entry therefore has to match the value a fresh
// Options starts with.
constexpr std::array kWeightsList = {field::Weights::kNone, field::Weights::kHuygens};

// Takes the names from a function rather than a table. The setters of --model and --weights build
// the pairs on each call and hand them straight to OneOf.
template <typename Value, std::size_t N>
std::array<std::pair<std::string_view, Value>, N> NamedBy(const std::array<Value, N>& values,
                                                          std::string_view (*name)(Value)) {
  std::array<std::pair<std::string_view, Value>, N> pairs;
  for (std::size_t k = 0; k < N; ++k) pairs[k] = {name(values[k]), values[k]};
  return pairs;
}

// --- The table. A row names only what it has; the rest keeps its default,
// which the compiler would otherwise warn of in every row.

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
constexpr Option kOptions[] = {
    {.name = "--wavelength",
     .value = "X",
     .help = "the wavelength, read as the program's prompt reads it",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return Text(o, t, x.wavelength); }},
    {.name = "--distance",
     .value = "D",
     .help = "the distance from the barrier to the screen, likewise",
     .set = [](const Option& o, std::string_view t, Options& x) { return Text(o, t, x.distance); }},
    {.name = "--aperture",
     .value = "FILE",
     .help = "20 lines of 20 characters: line b is barrier row b from the top, character a is "
             "column a from the left; '.' is an open cell, '#' an opaque one. '-' reads standard "
             "input.",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return Text(o, t, x.aperture_file); }},
    {.name = "--preset",
     .value = "NAME",
     .help = "a named barrier (see --list-presets)",
     .set = [](const Option& o, std::string_view t, Options& x) { return Text(o, t, x.preset); }},
    {.name = "--png",
     .value = "FILE",
     .help = "the whole screen as the program shows it at its end, 640x480 in the 16-colour "
             "palette; the name ends in .png, '-' writes standard output",
     .set = [](const Option& o, std::string_view t, Options& x) -> std::optional<std::string> {
       // A lone dash is allowed through as standard output. Otherwise at least one character must
       // stand before the ending, so the shortest accepted name has five characters, such as
       // "a.png"; capitals in the ending are allowed.
       if (t != "-" && !(t.size() > 4 && Lower(t).ends_with(".png"))) {
         return std::string(o.name) + " needs a file name ending in .png, not '" + std::string(t) +
                "'";
       }
       return Text(o, t, x.png_file);
     }},
    {.name = "--scale",
     .value = "N",
     .help = "enlarge the PNG by a whole factor N ({range})",
     .needs = "--png",
     .lowest = 1,
     .highest = kLargestScale,
     .set = [](const Option& o, std::string_view t,
               Options& x) { return WholeNumber(o, t, x.scale, "a whole number"); }},
    {.name = "--field",
     .value = "FILE",
     .help = "the values as CSV, one row per screen point, i outer; '-' writes standard output. "
             "The instant model: i,j,field,level,real6 (with Huygens weights i,j,field,percent); "
             "the others: i,j,intensity,percent (12 significant digits; percent of n^2)",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return Text(o, t, x.field_file); }},
    {.name = "--model",
     .value = "M",
     .help = "what --field and --figure show, {model-names}:\n{models}",
     .needs = "--field --figure",
     .set =
         [](const Option& o, std::string_view t, Options& x) {
           // The model is kept with the figure's look even when only --field is given, so both
           // outputs share one choice and CheckTogether finds it in one place.
           return OneOf(o, t, NamedBy(kModelList, field::ModelName), x.figure.look.model);
         }},
    {.name = "--weights",
     .value = "W",
     .help = "what --field and --figure weight each cell's wave by, {weights-names}:\n{weights}",
     .needs = "--field --figure",
     .set =
         [](const Option& o, std::string_view t, Options& x) {
           return OneOf(o, t, NamedBy(kWeightsList, field::WeightsName), x.figure.look.weights);
         }},
    {.name = "--kernel",
     .value = "K",
     .help = "fast (default) or reference, the literal algorithm",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return OneOf(o, t, kKernels, x.kernel); }},
    {.name = "--list-presets",
     .help = "each preset's name, description and barrier text",
     .section = Section::kAction,
     .action = Action::kListPresets},
    {.name = "--keys",
     .help = "with --aperture or --preset alone: the barrier's 400 cell keys, column by column "
             "from the left, each from the top (' ' open, '#' opaque), for pasting into the "
             "program's barrier editor",
     .section = Section::kAction,
     .needs = "--aperture --preset",
     .action = Action::kKeys},
    {.name = "--help", .help = "this text", .section = Section::kAction, .action = Action::kHelp},
    {.name = "--version",
     .help = "the program's name and version",
     .section = Section::kAction,
     .action = Action::kVersion},

    {.name = "--figure",
     .value = "FILE",
     .help = "the barrier, the field as a colour map with axes from the optical axis and a colour "
             "bar, and a title naming lambda, D, the open cells n, the model and the Fresnel "
             "number N_F = a^2/|lambda*D|, a the open cells' largest distance along x or y from "
             "their centre, with its regime by\n"
             "{regimes}\n'-' writes standard output, in the kind --format names",
     .section = Section::kFigure,
     .set = [](const Option& o, std::string_view t, Options& x) -> std::optional<std::string> {
       // A dash has no ending to judge, so the format is left alone here and comes from --format,
       // whose row stands further down the table.
       if (t != "-") {
         const std::optional<figure::Format> format = FormatOfEnding(t);
         if (!format) {
           return std::string(o.name) + " needs a file name ending in .png, .svg or .pdf, not '" +
                  std::string(t) + "'";
         }
         // Set from the ending first; a --format given as well then overwrites it. CheckTogether
         // detects a conflict by looking at the ending again: "--figure a.png --format svg" leaves
         // kSvg here while the ending still says kPng.
         x.figure.look.format = *format;
       }
       return Text(o, t, x.figure.file);
     }},
    {.name = "--format",
     .value = "KIND",
     .help = "png, svg or pdf: the kind of a figure on standard output (--figure -)",
     .section = Section::kFigure,
     .needs = "--figure",
     .set =
         [](const Option& o, std::string_view t, Options& x) {
           // Records that the user chose the kind, which the format's value alone cannot show
           // because it may be a default or come from the file's ending. If the name turns out
           // wrong, the whole parse fails, so setting this first does no harm.
           x.figure.format_given = true;
           return OneOf(o, t, kFormats, x.figure.look.format);
         }},
    {.name = "--profile",
     .value = "row=J | column=I",
     .help = "add the values along that line as a chart in percent of n^2 (for the instant model "
             "with the program's grey-level thresholds, {thresholds} %, as dashed guides); the "
             "line is marked on the map",
     .section = Section::kFigure,
     .needs = "--figure",
     .set = [](const Option&, std::string_view t, Options& x) -> std::optional<std::string> {
       // Read into a local value so that the options receive a profile only when reading
       // succeeded. Its presence is what the setters of --profile-axis and --far-field test, so
       // this row must stay above theirs.
       figure::Profile profile;
       if (auto problem = ReadProfile(t, profile)) return problem;
       x.figure.look.profile = profile;
       return std::nullopt;
     }},
    {.name = "--profile-axis",
     .value = "A",
     .help = "the profile against cells along the screen (default) or against sine, "
             "sin(theta) seen from the open cells' centre; for slits the chart marks d "
             "sin(theta) = m lambda and the single slit's minima w sin(theta) = m lambda",
     .section = Section::kFigure,
     .needs = "--profile",
     .set = [](const Option& o, std::string_view t, Options& x) -> std::optional<std::string> {
       // The text is checked even when there is no profile to store it in. In that case the value
       // is dropped, and CheckTogether then reports that --profile-axis needs --profile.
       figure::Profile::Axis axis = figure::Profile::Axis::kCells;
       if (auto problem = OneOf(o, t, kAxes, axis)) return problem;
       if (x.figure.look.profile) x.figure.look.profile->axis = axis;
       return std::nullopt;
     }},
    {.name = "--far-field",
     .help = "with --profile: also both far fields (Fraunhofer) of the same open cells about "
             "their centre, their point sources' and their unit squares'; not with the instant "
             "model, a snapshot (the far field is a time average)",
     .section = Section::kFigure,
     .needs = "--profile",
     .set = [](const Option&, std::string_view, Options& x) -> std::optional<std::string> {
       // Without a profile there is nowhere to keep the flag; the table's `needs` check turns that
       // case into an error afterwards.
       if (x.figure.look.profile) x.figure.look.profile->far_field = true;
       return std::nullopt;
     }},
    {.name = "--colormap",
     .value = "NAME",
     .help = "grey (default), viridis, inferno, magma or cividis",
     .section = Section::kFigure,
     .needs = "--figure",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return OneOf(o, t, kColormaps, x.figure.look.colormap); }},
    {.name = "--contrast",
     .value = "C",
     .help = "share: 100*field/n^2 from 0 to 100, as the program's picture; auto (default): the "
             "field's own range; sqrt: its square root; log: its logarithm down to 1e-6 of the "
             "largest value",
     .section = Section::kFigure,
     .needs = "--figure",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return OneOf(o, t, kContrasts, x.figure.look.contrast); }},
    {.name = "--compare",
     .value = "B",
     .help = "a second barrier, a preset's name or else a barrier file ('-' reads standard "
             "input), with the same lambda and D: both maps on one colour scale and a map of A - B",
     .section = Section::kFigure,
     .needs = "--figure",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return Text(o, t, x.figure.compare); }},
    {.name = "--sweep",
     .value = "S",
     .help = "a contact sheet, one map per run on one colour scale, at most {panels}: "
             "wavelength=A:B:STEP (in place of --wavelength), distance=A:B:STEP (in place of "
             "--distance), phase=A:B:STEP (the instant model A to B periods after the program's "
             "moment, from 0 to below 0.5: the squared sum repeats after half a period), or "
             "presets (every preset, in place of --preset or --aperture). Not with --compare, "
             "--profile, --png or --field.",
     .section = Section::kFigure,
     .needs = "--figure",
     .set = [](const Option&, std::string_view t, Options& x) -> std::optional<std::string> {
       // As with the profile, the options get a sweep only after it was read without a problem.
       // From then on its presence switches on the sweep rules in CheckTogether.
       FigureSweep sweep;
       if (auto problem = ReadSweep(t, sweep)) return problem;
       x.figure.sweep = std::move(sweep);
       return std::nullopt;
     }},
    {.name = "--width",
     .value = "PIXELS",
     .help = "a PNG figure's width, {range} (default {default-width})",
     .section = Section::kFigure,
     .needs = "--figure",
     .lowest = figure::kNarrowestFigure,
     .highest = figure::kWidestFigure,
     .set =
         [](const Option& o, std::string_view t, Options& x) {
           return WholeNumber(o, t, x.figure.look.width, "a whole number of pixels");
         }},
    {.name = "--font-scale",
     .value = "F",
     .help = "every text F times as large, for slides ({range})",
     .section = Section::kFigure,
     .needs = "--figure",
     .lowest = figure::kSmallestFontScale,
     .highest = figure::kLargestFontScale,
     .set = [](const Option& o, std::string_view t,
               Options& x) { return Decimal(o, t, x.figure.look.font_scale); }},
    {.name = "--layout",
     .value = "L",
     .help = "page (default): the notes below the panels, the text of a wide sheet grown to at "
             "least 1.6 % of the page's width; slide: a 16:9 landscape page with the notes beside "
             "the panels, text at least 2.5 % of its height, lines and markers grown with it",
     .section = Section::kFigure,
     .needs = "--figure",
     .set = [](const Option& o, std::string_view t,
               Options& x) { return OneOf(o, t, kPages, x.figure.look.page); }},
};
#pragma GCC diagnostic pop
// Also the length of Given's array, so adding a row makes room for its text.
constexpr std::size_t kOptionCount = std::size(kOptions);

// Returns a pointer into kOptions itself, not to a copy, because callers subtract the table's
// start from it to get the index. Null means the name is unknown; abbreviated names are not
// matched.
const Option* Find(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

// A row's place by its name, at compile time: a name the table lacks reads
// past its end, which no constant evaluation allows.
consteval std::size_t IndexOf(std::string_view name) {
  // Looking rows up by name lets them move within the table without edits to the checks, while
  // renaming one that a check mentions stops the build.
  std::size_t k = 0;
  while (kOptions[k].name != name) ++k;
  return k;
}

// Every name an option needs is one of the table's.
consteval bool EveryNeedIsAnOption() {
  for (const Option& option : kOptions) {
    std::string_view names = option.needs;
    while (!names.empty()) {
      // For the last name no blank is found, and substr with npos takes all that is left. "--field
      // --figure" thus gives "--field", then "--figure", then an empty rest that ends the loop.
      const std::size_t blank = names.find(' ');
      // The result is not needed: the call is there because an unknown name makes it fail to
      // compile. IndexOfName relies on this check.
      IndexOf(names.substr(0, blank));
      names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
    }
  }
  return true;
}
static_assert(EveryNeedIsAnOption());

UsageError Usage(std::string message) {
  return UsageError{std::move(message)};
}

// The last text of each option given (a request or a flag has an empty one).
class Given {
 public:
  // Stores views into the arguments, not copies, so their characters must outlive this object.
  // Only the form is checked here, that is known names and whether a value is present; the value
  // itself is left to the setters.
  std::optional<UsageError> ReadAll(std::span<const std::string_view> arguments) {
    for (std::size_t next = 0; next < arguments.size();) {
      const std::string_view argument = arguments[next++];
      // A lone "-" passes this test and is then refused as an unknown option, since it has a
      // meaning only as a value.
      if (!argument.starts_with("-")) {
        return Usage("unexpected argument '" + std::string(argument) + "'");
      }
      std::string_view name = argument == "-h" ? "--help" : argument;
      std::optional<std::string_view> value;
      // Splits at the first equals sign only, so a value may contain more of them:
      // "--sweep=distance=1:5:1" gives the name "--sweep" and the value "distance=1:5:1".
      if (const std::size_t equals = name.find('='); equals != std::string_view::npos) {
        value = name.substr(equals + 1);
        name = name.substr(0, equals);
      }
      const Option* option = Find(name);
      if (option == nullptr || !name.starts_with("--")) {
        return Usage("unknown option '" + std::string(name) + "'");
      }
      if (option->value.empty()) {
        // An equals sign with nothing after it counts as a value too, so "--help=" is refused.
        if (value) return Usage(std::string(name) + " takes no value");
        // An empty text marks the option as given. Has asks whether a text is present, not whether
        // it has any characters.
        value = "";
      } else if (!value) {
        if (next == arguments.size()) return Usage(std::string(name) + " needs a value");
        // The next argument is taken whatever it begins with. This lets "-" stand for a standard
        // stream and lets a value start with a minus sign.
        value = arguments[next++];
      }
      // A later text replaces an earlier one before either is examined, so "--scale x --scale 2"
      // is accepted as 2.
      texts_[static_cast<std::size_t>(option - kOptions)] = *value;
    }
    return std::nullopt;
  }

  bool Has(std::size_t index) const { return texts_[index].has_value(); }
  // The index is worked out from the address, so `option` must be an element of kOptions; a copy
  // would give a meaningless index.
  bool Has(const Option& option) const { return Has(static_cast<std::size_t>(&option - kOptions)); }
  // Empty when the option was not given, so callers make sure of that before they dereference it.
  const std::optional<std::string_view>& Text(std::size_t index) const { return texts_[index]; }

  // Whether one of the space-separated options in `names` is given.
  bool HasOneOf(std::string_view names) const {
    // An empty list gives false, not true, which is why CheckTogether skips options without needs
    // before asking.
    while (!names.empty()) {
      const std::size_t blank = names.find(' ');
      if (Has(IndexOfName(names.substr(0, blank)))) return true;
      names = blank == std::string_view::npos ? std::string_view() : names.substr(blank + 1);
    }
    return false;
  }

 private:
  static std::size_t IndexOfName(std::string_view name) {
    // Find cannot return null here: the names come from the table's `needs`, and the static_assert
    // above has shown that each of them is a row.
    return static_cast<std::size_t>(Find(name) - kOptions);
  }

  std::array<std::optional<std::string_view>, kOptionCount> texts_;
};

// "--field or --figure" for "--field --figure".
std::string Alternatives(std::string_view names) {
  std::string text(names);
  for (std::size_t blank = text.find(' '); blank != std::string::npos;
       blank = text.find(' ', blank + 4)) {
    // The search goes on four characters later, past the inserted " or ". Starting any sooner
    // would find the blanks just written and repeat without end.
    text.replace(blank, 1, " or ");
  }
  return text;
}

// --help, --version, --list-presets or --keys; nothing for a render.
std::optional<std::variant<Options, UsageError>> ChooseAction(const Given& given) {
  // Counts options, not arguments, so "--help --help" is one action. For a request the result is
  // final: ParseCommandLine returns it without running the other setters or CheckTogether, and
  // --help therefore works without a wavelength or a barrier.
  const Option* action = nullptr;
  int actions = 0;
  int others = 0;
  for (const Option& option : kOptions) {
    if (!given.Has(option)) continue;
    if (option.section == Section::kAction) {
      action = &option;
      ++actions;
    } else {
      ++others;
    }
  }
  if (actions == 0) return std::nullopt;
  Options options;
  options.action = action->action;
  if (actions == 1 && action->action == Action::kKeys) {
    const bool aperture = given.Has(IndexOf("--aperture"));
    const bool preset = given.Has(IndexOf("--preset"));
    // The first test finds strangers: with --keys, --preset and --scale, `others` is 2 but only
    // one of them is a barrier source. The second refuses both sources together as well as
    // neither.
    if (others != int{aperture} + int{preset} || aperture == preset) {
      return Usage("--keys takes either --aperture FILE or --preset NAME, and nothing else");
    }
    const std::size_t source = aperture ? IndexOf("--aperture") : IndexOf("--preset");
    // The one setter an action needs is run here, since the loop in ParseCommandLine is not
    // reached. It also refuses an empty file or preset name.
    if (auto problem = kOptions[source].set(kOptions[source], *given.Text(source), options)) {
      return Usage(*problem);
    }
    return options;
  }
  if (actions > 1 || others > 0) {
    return Usage("--help, --version and --list-presets stand alone");
  }
  return options;
}

// The checks of the options against each other.
std::optional<std::string> CheckTogether(const Given& given, const Options& options) {
  // Expects that all setters have run, and reports the first conflict. Missing companions come
  // first, so a value that a setter had to drop, such as an axis without a profile, leads to an
  // error and is not silently lost.
  for (const Option& option : kOptions) {
    if (given.Has(option) && !option.needs.empty() && !given.HasOneOf(option.needs)) {
      return std::string(option.name) + " needs " + Alternatives(option.needs);
    }
  }
  const FigureOptions& figure = options.figure;
  if (!figure.file.empty()) {
    // Standard output has no name to tell the kind from, so the user must say it.
    if (figure.file == "-" && !figure.format_given) {
      return std::string("--figure - needs --format png, svg or pdf");
    }
    if (figure.file != "-" && figure.format_given &&
        FormatOfEnding(figure.file) != figure.look.format) {
      // Quotes the user's own word for the kind. The text is there because format_given is set
      // only by the setter of --format.
      return "--format " + std::string(*given.Text(IndexOf("--format"))) +
             " is not the kind the ending of " + figure.file + " says";
    }
    // By now the format is final, whether it came from the ending or from --format, so this holds
    // for a figure on standard output as well.
    if (given.Has(IndexOf("--width")) && figure.look.format != figure::Format::kPng) {
      return std::string("--width is for a PNG figure (SVG and PDF are drawn in vectors)");
    }
  }
  // A snapshot has no far field to compare with: that is a time average.
  if (figure.look.profile && figure.look.profile->far_field &&
      !field::IsTimeAveraged(figure.look.model)) {
    return std::string(
        "--far-field draws the far field, a time-averaged quantity, and the instant model is one "
        "moment: give --model intensity (or a far field) with it");
  }
  // Standard input can be read through only once, so the two barriers cannot both come from it.
  if (figure.compare == "-" && options.aperture_file == "-") {
    return std::string("only one barrier can come from standard input");
  }
  if (figure.sweep) {
    if (!figure.compare.empty()) return std::string("--sweep and --compare do not go together");
    if (figure.look.profile) return std::string("--sweep and --profile do not go together");
    if (!options.png_file.empty() || !options.field_file.empty()) {
      return std::string("--png and --field show one run, not a --sweep");
    }
    // Each sweep supplies a value that an option would otherwise give, so that option is refused
    // beside it. The three checks for missing values further down make the matching exception and
    // do not ask for what the sweep provides.
    switch (figure.sweep->over) {
      case figure::SweepOver::kWavelength:
        if (!options.wavelength.empty()) {
          return std::string("--sweep wavelength=... replaces --wavelength");
        }
        break;
      case figure::SweepOver::kDistance:
        if (!options.distance.empty())
          return std::string("--sweep distance=... replaces --distance");
        break;
      case figure::SweepOver::kPresets:
        if (!options.aperture_file.empty() || !options.preset.empty()) {
          return std::string("--sweep presets replaces --preset and --aperture");
        }
        break;
      case figure::SweepOver::kPhase:
        if (figure.look.model != field::FieldModel::kInstant) {
          return std::string("--sweep phase=... shows the instant model, which alone has a phase");
        }
        break;
    }
  }
  if (options.wavelength.empty() && !SweepReplacesWavelength(figure)) {
    return std::string("--wavelength is missing");
  }
  if (options.distance.empty() && !SweepReplacesDistance(figure)) {
    return std::string("--distance is missing");
  }
  // The two emptiness tests are equal when both sources are given or neither is; both cases are
  // wrong, and one message serves them.
  if (!SweepReplacesBarrier(figure) && options.aperture_file.empty() == options.preset.empty()) {
    return std::string("give either --aperture FILE or --preset NAME");
  }
  // Counts the outputs sent to "-". Two of them would mix their bytes in one stream.
  const int to_standard_output =
      int{options.png_file == "-"} + int{options.field_file == "-"} + int{figure.file == "-"};
  if (to_standard_output > 1) return std::string("only one output can go to standard output");
  return std::nullopt;
}

}  // namespace

// Tells a caller that data occupies standard output, so that messages can go elsewhere, as the
// help text promises. After a successful parse at most one of the three is "-". The action is
// tested first, so requests such as --keys give false.
bool WritesStandardOutput(const Options& options) {
  return options.action == Action::kRender &&
         (options.png_file == "-" || options.field_file == "-" || options.figure.file == "-");
}

// The order of the steps matters: requests are settled before anything is demanded of a render,
// and the options are compared only after every value is set. The order on the command line
// affects only which of two texts for one option counts.
std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> arguments) {
  Given given;
  if (auto error = given.ReadAll(arguments)) return *error;
  if (auto action = ChooseAction(given)) return *action;
  Options options;
  // In the table's order: a value that depends on another's is set after it
  // (--far-field after --profile, --format after --figure).
  for (std::size_t k = 0; k < kOptionCount; ++k) {
    if (!given.Has(k)) continue;
    if (auto problem = kOptions[k].set(kOptions[k], *given.Text(k), options)) {
      return Usage(*problem);
    }
  }
  if (auto problem = CheckTogether(given, options)) return Usage(*problem);
  return options;
}

// The names are in table order and view string literals, so they stay valid for the program's
// whole run. The short form -h is not among them.
std::vector<std::string_view> OptionNames() {
  std::vector<std::string_view> names;
  for (const Option& option : kOptions) names.push_back(option.name);
  return names;
}

namespace {

// Blanks before the help text, which leaves 79 - 19 = 60 characters for the words of a line.
constexpr std::size_t kHelpColumn = 19;
constexpr std::size_t kHelpWidth = 79;

// `text` in lines of at most kHelpWidth characters, each after kHelpColumn
// blanks; the first line after `head` instead where it fits.
std::string Wrapped(std::string_view text, std::string head) {
  // `head` is taken by value because the first finished line pads it and then empties it.
  std::string lines;
  std::string line;
  auto end_line = [&] {
    // At least two blanks must part the head from the text. "  --aperture FILE" has 17 characters
    // and just fits in 19; "  --profile-axis A" has 18 and gets a line to itself, with the text
    // starting below.
    if (!head.empty() && head.size() + 2 <= kHelpColumn) {
      head.resize(kHelpColumn, ' ');
      lines += head + line + '\n';
    } else {
      if (!head.empty()) lines += head + '\n';
      lines += std::string(kHelpColumn, ' ') + line + '\n';
    }
    // Emptied so that later lines of the same text are indented with blanks alone.
    head.clear();
    line.clear();
  };
  while (!text.empty()) {
    const std::size_t blank = text.find(' ');
    const std::string_view word = text.substr(0, blank);
    text = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    // The extra 1 is the blank between words. With 50 characters in the line, a word of 9 gives 19
    // + 50 + 1 + 9 = 79 and stays; one of 10 starts a new line. A word too long for an empty line
    // is kept whole and runs over the width.
    if (!line.empty() && kHelpColumn + line.size() + 1 + word.size() > kHelpWidth) end_line();
    line += (line.empty() ? "" : " ") + std::string(word);
  }
  // Writes the last, partly filled line. A head without any text still gets its line, while empty
  // text without a head gives nothing.
  if (!line.empty() || !head.empty()) end_line();
  return lines;
}

// Built from the field module's own numbers, so the help follows when they change. The last two
// are joined by "and", the others by commas.
std::string Thresholds() {
  std::string text;
  for (std::size_t k = 0; k < field::kGreyLevelThresholds.size(); ++k) {
    if (k > 0) text += k + 1 == field::kGreyLevelThresholds.size() ? " and " : ", ";
    text += std::to_string(field::kGreyLevelThresholds[k]);
  }
  return text;
}

// An option's help with its marks filled in.
std::string HelpOf(const Option& option) {
  // Generic because the models and the weights have different types. `name` and `description` are
  // functions called with each value.
  const auto listed = [](const auto& values, auto name, auto description) {
    std::pair<std::string, std::string> texts;  // the names, and a paragraph each
    for (std::size_t k = 0; k < values.size(); ++k) {
      texts.first += (k == 0                   ? ""
                      : k + 1 == values.size() ? " or "
                                               : ", ") +
                     std::string(name(values[k])) + (k == 0 ? " (default)" : "");
      // The line breaks make each description a paragraph of its own, since Rows splits the
      // finished help there.
      texts.second += (k == 0 ? "" : "\n") + std::string(description(values[k]));
    }
    return texts;
  };
  const auto [model_names, models] = listed(kModelList, field::ModelName, field::ModelDescription);
  const auto [weights_names, weights] =
      listed(kWeightsList, field::WeightsName, field::WeightsDescription);
  // All texts are worked out for every option, whether or not its help uses them; a {range} made
  // for a row without one is simply not inserted.
  const std::pair<std::string_view, std::string> marks[] = {
      {"{range}", RangeText(option)},
      {"{default-width}", std::to_string(figure::kDefaultWidth)},
      {"{model-names}", model_names},
      {"{models}", models},
      {"{weights-names}", weights_names},
      {"{weights}", weights},
      {"{regimes}", std::string(field::kRegimeRule)},
      {"{thresholds}", Thresholds()},
      {"{panels}", std::to_string(figure::kLargestSweep)},
  };
  std::string help(option.help);
  for (const auto& [mark, with] : marks) {
    // Replaces the first occurrence only, so a help text can use each mark once; a second one
    // would be printed as it stands.
    if (const std::size_t at = help.find(mark); at != std::string::npos) {
      help.replace(at, mark.size(), with);
    }
  }
  return help;
}

std::string Rows(Section section) {
  std::string rows;
  for (const Option& option : kOptions) {
    if (option.section != section) continue;
    std::string head = "  " + std::string(option.name);
    if (!option.value.empty()) head += " " + std::string(option.value);
    const std::string help = HelpOf(option);
    std::size_t start = 0;
    // The comparison includes the end so that an option with empty help still passes once and
    // prints its head. After the last paragraph `start` is one past the size, which ends the loop.
    while (start <= help.size()) {
      // Without another line break find returns npos, and the minimum turns that into the end of
      // the text.
      const std::size_t end = std::min(help.find('\n', start), help.size());
      rows += Wrapped(std::string_view(help).substr(start, end - start), std::move(head));
      // The head was moved into Wrapped, which leaves its contents unspecified. Clearing it
      // ensures that the following paragraphs are printed without a head.
      head.clear();
      start = end + 1;
    }
  }
  return rows;
}

}  // namespace

std::string_view UsageText() {
  // Put together on the first call and kept until the program ends, so the returned view stays
  // valid. The sections appear in the order of the Rows calls here; within a section the table's
  // order decides.
  static const std::string text =
      "Usage:\n"
      "  diffraction-render --wavelength X --distance D\n"
      "                     (--aperture FILE | --preset NAME) [--png FILE] [--scale N]\n"
      "                     [--field FILE] [--model M] [--weights W]\n"
      "                     [--kernel fast|reference] [--figure FILE [figure options]]\n"
      "  diffraction-render (--aperture FILE | --preset NAME) --keys\n"
      "  diffraction-render --list-presets | --help | --version\n"
      "\n"
      "Runs the diffraction simulator without a keyboard or a window: the barrier\n"
      "comes from a file or a preset, the picture goes to a PNG, the values to a CSV.\n"
      "The last of an option given twice counts.\n"
      "\n" +
      Rows(Section::kRun) +
      "\n"
      "Without --png, --field and --figure one summary line is printed.\n"
      "\n" +
      Rows(Section::kAction) +
      "\n"
      "Figures, drawn with cairo; the file's ending says the kind: .png, .svg, .pdf.\n" +
      Rows(Section::kFigure) +
      "\n"
      "Exit status: 0 success; 1 graphics driver file not found (the places looked\n"
      "in are named); 2 usage error or an output that cannot be written; 106 invalid\n"
      "number; 200 division by zero; 205 overflow (the report is the program's\n"
      "\"Runtime error\" line, on standard output, or on standard error when standard\n"
      "output carries the data); 141 standard output's reader went away (nothing is\n"
      "said).\n";
  return text;
}

}  // namespace tools::render
