// diffraction-render's command line read in process: ParseCommandLine is a
// pure function of the arguments, so each usage error is one row of a table
// and no process starts. renderer_test.cpp runs the program for what needs a
// process (files, the barrier's text, the messages' form and exit status).
#include "tools/render/command_line.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tools::render {
namespace {

// One row of the table of refused command lines. The test body knows nothing of the single
// options: a new usage error needs only a new row.
struct UsageCase {
  // Becomes the last part of the test's name, so it has to be unique within its table and made of
  // letters and digits, as GoogleTest demands of parameter names.
  const char* name;
  // The arguments without the program's name in front. Paths such as "@/x.png" stay literal here,
  // as nothing in this file replaces the "@" or opens a file.
  std::vector<std::string> arguments;
  std::string message;  // a part of the usage error's message
};

// Shown by its name in test listings.
void PrintTo(const UsageCase& c, std::ostream* out) {
  *out << c.name;
}

// The two numbers a plain run needs. A barrier is left out on purpose: the row NoBarrier uses
// these arguments alone and expects the complaint about --aperture and --preset.
const std::vector<std::string> kNormal = {"--wavelength", "100", "--distance", "50"};

// Puts the row's own arguments after the two numbers. The order matters to rows that repeat an
// option: with "--distance 20" added, the line holds 50 first and 20 last, and LastDistanceCounts
// expects 20. Rows that must lack a number, or that sweep over one, mostly spell out their
// arguments instead.
std::vector<std::string> Normal(std::vector<std::string> more) {
  // Works on a copy, so that one row's additions do not reach the next.
  std::vector<std::string> arguments = kNormal;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Holds no state of its own; it only ties the row type to the test body, which GoogleTest runs
// once for each row.
class UsageErrors : public ::testing::TestWithParam<UsageCase> {};

// Checks three things in order: that the line is refused, that the message has the expected part,
// and that it is a single line.
TEST_P(UsageErrors, NameTheTroubleInOneLine) {
  const UsageCase& c = GetParam();
  // The views point into the strings of the row. That works because c is a reference to the
  // parameter, which outlives the test body; views of a temporary copy would dangle.
  const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
  const auto parsed = ParseCommandLine(arguments);
  // get_if gives null when the result holds something other than a UsageError, so a line taken by
  // mistake shows up as a failed check and not as an exception.
  const auto* error = std::get_if<UsageError>(&parsed);
  // Has to be an ASSERT: it leaves the test at once, and the lines below dereference the pointer.
  ASSERT_NE(error, nullptr) << "the command line was taken";
  // Searches for a part of the message, so a row can leave out wording it is not about. ScaleZero
  // stops at "must be a whole number", while ScaleNotAWholeNumber also pins the range and the
  // quoted value.
  EXPECT_NE(error->message.find(c.message), std::string::npos) << error->message;
  // UsageFailure prints the message between the program's name and a line of its own that points
  // to --help, so a newline inside would break that two-line form.
  EXPECT_EQ(error->message.find('\n'), std::string::npos) << error->message;
}

// Where a line breaks several rules, its row also pins which is named first: with no arguments at
// all it is the missing --wavelength, not the distance or the barrier. The sweep rows sit close to
// their limits. 1:8.5:0.2 has 7.5 / 0.2 = 37.5, so 37 whole steps and 38 panels, two over the 36
// that fit. 1:1e300:1e-300 overflows to infinity and must still give a readable count.
// phase=0:0.5:0.25 ends exactly on the first value that is refused.
INSTANTIATE_TEST_SUITE_P(
    , UsageErrors,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "--wavelength is missing"},
        UsageCase{"UnknownOption", Normal({"--preset", "open", "--colour"}),
                  "unknown option '--colour'"},
        UsageCase{"StrayArgument", Normal({"--preset", "open", "extra"}),
                  "unexpected argument 'extra'"},
        UsageCase{
            "NoDistance", {"--wavelength", "100", "--preset", "open"}, "--distance is missing"},
        UsageCase{"OptionWithoutValue",
                  {"--preset", "open", "--wavelength"},
                  "--wavelength needs a value"},
        UsageCase{"NoBarrier", Normal({}), "either --aperture FILE or --preset NAME"},
        UsageCase{"TwoBarriers", Normal({"--preset", "open", "--aperture", "-"}),
                  "either --aperture FILE or --preset NAME"},
        UsageCase{"ScaleWithoutPng", Normal({"--preset", "open", "--scale", "2"}),
                  "--scale needs --png"},
        UsageCase{"ScaleNotAWholeNumber",
                  Normal({"--preset", "open", "--png", "@/x.png", "--scale", "1.5"}),
                  "--scale must be a whole number from 1 to 16, not '1.5'"},
        UsageCase{"ScaleZero", Normal({"--preset", "open", "--png", "@/x.png", "--scale", "0"}),
                  "--scale must be a whole number"},
        UsageCase{"UnknownKernel", Normal({"--preset", "open", "--kernel", "slow"}),
                  "--kernel must be fast or reference, not 'slow'"},
        UsageCase{"PngOfAnotherKind", Normal({"--preset", "open", "--png", "x.jpg"}),
                  "--png needs a file name ending in .png, not 'x.jpg'"},
        UsageCase{"PngOfNoName", Normal({"--preset", "open", "--png", ".png"}),
                  "--png needs a file name ending in .png, not '.png'"},
        UsageCase{"TwoOutputsToStandardOutput",
                  Normal({"--preset", "open", "--png", "-", "--field", "-"}),
                  "only one output can go to standard output"},
        UsageCase{"KeysWithTheNumbers", Normal({"--preset", "open", "--keys"}),
                  "--keys takes either --aperture FILE or --preset NAME, and nothing else"},
        UsageCase{"KeysOfNoBarrier", {"--keys"}, "--keys takes either"},
        UsageCase{"KeysOfTwoBarriers",
                  {"--keys", "--preset", "open", "--aperture", "-"},
                  "--keys takes either"},
        UsageCase{"KeysWithHelp", {"--keys", "--help", "--preset", "open"}, "stand alone"},
        UsageCase{"HelpWithOtherOptions", {"--help", "--preset", "open"}, "stand alone"},
        UsageCase{"HelpWithAFigure", {"--help", "--figure", "x.png"}, "stand alone"},
        UsageCase{"FigureOfAnUnknownKind", Normal({"--preset", "open", "--figure", "@/f.gif"}),
                  "--figure needs a file name ending in .png, .svg or .pdf, not '"},
        UsageCase{"FigureToStandardOutputOfNoKind", Normal({"--preset", "open", "--figure", "-"}),
                  "--figure - needs --format png, svg or pdf"},
        UsageCase{"FormatOfNoKnownKind",
                  Normal({"--preset", "open", "--figure", "-", "--format", "gif"}),
                  "--format must be png, svg or pdf, not 'gif'"},
        UsageCase{"FormatAgainstTheEnding",
                  Normal({"--preset", "open", "--figure", "f.png", "--format", "svg"}),
                  "--format svg is not the kind the ending of f.png says"},
        UsageCase{"FormatWithoutAFigure", Normal({"--preset", "open", "--format", "svg"}),
                  "--format needs --figure"},
        UsageCase{"FigureWithoutAName", Normal({"--preset", "open", "--figure"}),
                  "--figure needs a value"},
        UsageCase{"FigureOptionWithoutAFigure", Normal({"--preset", "open", "--colormap", "magma"}),
                  "--colormap needs --figure"},
        UsageCase{"ProfileWithoutAFigure", Normal({"--preset", "open", "--profile", "row=3"}),
                  "--profile needs --figure"},
        UsageCase{"UnknownColormap",
                  Normal({"--preset", "open", "--figure", "f.png", "--colormap", "jet"}),
                  "--colormap must be grey, viridis, inferno, magma or cividis, not 'jet'"},
        UsageCase{"UnknownContrast",
                  Normal({"--preset", "open", "--figure", "f.png", "--contrast", "linear"}),
                  "--contrast must be share, auto, sqrt or log, not 'linear'"},
        UsageCase{"UnknownModel",
                  Normal({"--preset", "open", "--figure", "f.png", "--model", "exact"}),
                  "--model must be instant, intensity, fraunhofer or fraunhofer-squares, not "
                  "'exact'"},
        UsageCase{"ClassicIsNoModel",
                  Normal({"--preset", "open", "--field", "-", "--model", "classic"}),
                  "--model must be instant, intensity, fraunhofer or fraunhofer-squares, not "
                  "'classic'"},
        UsageCase{"UnknownWeights",
                  Normal({"--preset", "open", "--field", "-", "--weights", "obliquity"}),
                  "--weights must be none or huygens, not 'obliquity'"},
        UsageCase{"WeightsWithoutFieldOrFigure",
                  Normal({"--preset", "open", "--png", "p.png", "--weights", "huygens"}),
                  "--weights needs --field or --figure"},
        UsageCase{
            "FarFieldOfTheInstantModel",
            Normal({"--preset", "open", "--figure", "f.png", "--profile", "row=3", "--far-field"}),
            "--far-field draws the far field, a time-averaged quantity, and the instant "
            "model is one moment"},
        UsageCase{"ProfileAxisWithoutAProfile",
                  Normal({"--preset", "open", "--figure", "f.png", "--profile-axis", "sine"}),
                  "--profile-axis needs --profile"},
        UsageCase{"ProfileAxisOfAnotherQuantity",
                  Normal({"--preset", "open", "--figure", "f.png", "--profile", "row=3",
                          "--profile-axis", "angle"}),
                  "--profile-axis must be cells or sine, not 'angle'"},
        UsageCase{"ModelWithoutFieldOrFigure",
                  Normal({"--preset", "open", "--png", "p.png", "--model", "intensity"}),
                  "--model needs --field or --figure"},
        UsageCase{"FontScaleBelowOne",
                  Normal({"--preset", "open", "--figure", "f.png", "--font-scale", "0.5"}),
                  "--font-scale must be a number from 1 to 3, not '0.5'"},
        UsageCase{"FontScaleNotANumber",
                  Normal({"--preset", "open", "--figure", "f.png", "--font-scale", "big"}),
                  "--font-scale must be a number from 1 to 3"},
        UsageCase{"FarFieldWithoutAProfile",
                  Normal({"--preset", "open", "--figure", "f.png", "--far-field"}),
                  "--far-field needs --profile"},
        UsageCase{"FarFieldWithAValue",
                  Normal({"--preset", "open", "--figure", "f.png", "--profile", "row=3",
                          "--far-field=yes"}),
                  "--far-field takes no value"},
        UsageCase{"PhaseBeyondAPeriod",
                  Normal({"--preset", "open", "--figure", "f.png", "--sweep", "phase=0:2:0.5"}),
                  "--sweep phase=A:B:STEP is in periods, from 0 to below 0.5"},
        UsageCase{"PhaseOfARepeatedPicture",
                  Normal({"--preset", "open", "--figure", "f.png", "--sweep", "phase=0:0.5:0.25"}),
                  "the squared sum repeats after half a period"},
        UsageCase{"PhaseOfTheIntensity",
                  Normal({"--preset", "open", "--figure", "f.png", "--model", "intensity",
                          "--sweep", "phase=0:0.25:0.25"}),
                  "shows the instant model, which alone has a phase"},
        UsageCase{"ProfileBeyondTheScreen",
                  Normal({"--preset", "open", "--figure", "f.png", "--profile", "row=101"}),
                  "--profile must be row=J or column=I with J or I from 1 to 100"},
        UsageCase{"ProfileOfNoLine",
                  Normal({"--preset", "open", "--figure", "f.png", "--profile", "diagonal=3"}),
                  "not 'diagonal=3'"},
        UsageCase{"WidthOfAVectorFigure",
                  Normal({"--preset", "open", "--figure", "f.svg", "--width", "800"}),
                  "--width is for a PNG figure"},
        UsageCase{"WidthTooNarrow",
                  Normal({"--preset", "open", "--figure", "f.png", "--width", "100"}),
                  "--width must be a whole number of pixels from 320 to 10000, not '100'"},
        UsageCase{"TwoBarriersFromStandardInput",
                  Normal({"--aperture", "-", "--figure", "f.png", "--compare", "-"}),
                  "only one barrier can come from standard input"},
        UsageCase{"SweepOfTooManyPanels",
                  {"--distance", "25", "--preset", "ring", "--figure", "f.png", "--sweep",
                   "wavelength=1:8.5:0.2"},
                  "--sweep gives 38 panels, at most 36 fit a sheet"},
        UsageCase{"SweepOfCountlessPanels",
                  {"--distance", "25", "--preset", "ring", "--figure", "f.png", "--sweep",
                   "wavelength=1:1e300:1e-300"},
                  "--sweep gives more than a billion panels"},
        UsageCase{
            "SweepWithoutAStep",
            {"--distance", "25", "--preset", "ring", "--figure", "f.png", "--sweep",
             "wavelength=1:8"},
            "--sweep must be wavelength=A:B:STEP, distance=A:B:STEP, phase=A:B:STEP or presets"},
        UsageCase{"SweepOfAnotherQuantity",
                  Normal({"--preset", "ring", "--figure", "f.png", "--sweep", "cells=1:8:1"}),
                  "--sweep must be wavelength=A:B:STEP"},
        UsageCase{"SweepOfNotANumber",
                  {"--distance", "25", "--preset", "ring", "--figure", "f.png", "--sweep",
                   "wavelength=1:inf:1"},
                  "not 'wavelength=1:inf:1'"},
        UsageCase{"SweepWithAStepOfZero",
                  {"--distance", "25", "--preset", "ring", "--figure", "f.png", "--sweep",
                   "wavelength=1:8:0"},
                  "--sweep needs a STEP above 0"},
        UsageCase{"SweepBackwards",
                  {"--distance", "25", "--preset", "ring", "--figure", "f.png", "--sweep",
                   "wavelength=8:1:1"},
                  "--sweep needs B at least A"},
        UsageCase{"SweepWithTheValueItVaries",
                  Normal({"--preset", "ring", "--figure", "f.png", "--sweep", "distance=1:8:1"}),
                  "--sweep distance=... replaces --distance"},
        UsageCase{"SweepOfPresetsWithABarrier",
                  Normal({"--preset", "ring", "--figure", "f.png", "--sweep", "presets"}),
                  "--sweep presets replaces --preset and --aperture"},
        UsageCase{"SweepWithACompare",
                  Normal({"--figure", "f.png", "--sweep", "presets", "--compare", "ring"}),
                  "--sweep and --compare do not go together"},
        UsageCase{"SweepWithAProfile",
                  Normal({"--figure", "f.png", "--sweep", "presets", "--profile", "row=2"}),
                  "--sweep and --profile do not go together"},
        UsageCase{"SweepWithAFieldFile",
                  Normal({"--figure", "f.png", "--sweep", "presets", "--field", "-"}),
                  "--png and --field show one run, not a --sweep"},
        UsageCase{"SweepWithoutTheOtherValue",
                  {"--preset", "ring", "--figure", "f.png", "--sweep", "wavelength=1:8:1"},
                  "--distance is missing"}),
    [](const ::testing::TestParamInfo<UsageCase>& param_info) {
      // Without this function GoogleTest would number the rows, and a failure or a test filter
      // would show an index that shifts whenever a row is inserted.
      return std::string(param_info.param.name);
    });

// Command lines that are taken, and what they set.
struct TakenCase {
  // Follows the same rule as in UsageCase: unique in this table, letters and digits only.
  const char* name;
  std::vector<std::string> arguments;
  // A plain function pointer is enough, since the lambdas in the table capture nothing and convert
  // to it. A lambda with a capture would not compile here. Each one looks only at the options its
  // row is about.
  bool (*holds)(const Options& options);
};

// GoogleTest finds this overload through the argument's namespace. Without it, the row would be
// printed as raw bytes.
void PrintTo(const TakenCase& c, std::ostream* out) {
  *out << c.name;
}

// A fixture apart from UsageErrors, because a fixture has one parameter type and these rows carry
// a predicate in place of a message.
class Taken : public ::testing::TestWithParam<TakenCase> {};

// The counterpart of NameTheTroubleInOneLine: the line must be taken, and the row's predicate must
// then hold for the parsed options.
TEST_P(Taken, SetsWhatTheArgumentsSay) {
  const TakenCase& c = GetParam();
  const std::vector<std::string_view> arguments(c.arguments.begin(), c.arguments.end());
  const auto parsed = ParseCommandLine(arguments);
  // Null when the line was refused, which the next check turns into a failure that tells why.
  const auto* options = std::get_if<Options>(&parsed);
  // The text after << is evaluated only if the check fails. This matters, since std::get would
  // throw for a result that holds Options.
  ASSERT_NE(options, nullptr) << std::get<UsageError>(parsed).message;
  // A failure here says only that the predicate was false, not which part of it, so the name of
  // the row has to tell what was expected.
  EXPECT_TRUE(c.holds(*options));
}

// Many rows repeat an option or give it in a second spelling: "--scale=2" after "--scale 3" must
// give 2, so both forms have to feed the same setting. Others pin what counts as writing to
// standard output, and that the upper-case endings .PNG and .SVG are accepted.
INSTANTIATE_TEST_SUITE_P(
    , Taken,
    ::testing::Values(
        // A wrapper's defaults come first; what is typed after them counts.
        TakenCase{"LastDistanceCounts", Normal({"--preset", "open", "--distance", "20"}),
                  [](const Options& o) { return o.distance == "20"; }},
        TakenCase{"LastBarrierCounts", Normal({"--preset", "open", "--preset=ring"}),
                  [](const Options& o) { return o.preset == "ring"; }},
        TakenCase{"LastFigureSaysTheKind",
                  Normal({"--preset", "open", "--figure", "a.png", "--figure", "b.svg"}),
                  [](const Options& o) {
                    // Both parts are checked because the first --figure has already named a PNG:
                    // the second must replace the kind along with the file name, or SVG output
                    // would be lost.
                    return o.figure.file == "b.svg" && o.figure.look.format == figure::Format::kSvg;
                  }},
        TakenCase{"LastScaleCounts",
                  Normal({"--preset", "open", "--png", "a.png", "--scale", "3", "--scale=2"}),
                  [](const Options& o) { return o.scale == 2; }},
        TakenCase{"LastFontScaleCounts",
                  Normal({"--preset", "open", "--figure", "f.png", "--font-scale", "3",
                          "--font-scale", "1.5"}),
                  [](const Options& o) { return o.figure.look.font_scale == 1.5; }},
        TakenCase{"UpperCasePng", Normal({"--preset", "open", "--png", "A.PNG"}),
                  [](const Options& o) { return o.png_file == "A.PNG"; }},
        TakenCase{"PngToStandardOutput", Normal({"--preset", "open", "--png", "-"}),
                  [](const Options& o) { return o.png_file == "-" && WritesStandardOutput(o); }},
        TakenCase{"FigureToStandardOutput",
                  Normal({"--preset", "open", "--figure", "-", "--format", "pdf"}),
                  [](const Options& o) {
                    // The name "-" has no ending to tell the kind, so the format can only have
                    // come from --format.
                    return o.figure.look.format == figure::Format::kPdf && WritesStandardOutput(o);
                  }},
        TakenCase{"FormatAsTheEndingSays",
                  Normal({"--preset", "open", "--figure", "f.SVG", "--format", "svg"}),
                  [](const Options& o) { return o.figure.look.format == figure::Format::kSvg; }},
        TakenCase{"FilesKeepStandardOutputForTheSummary",
                  Normal({"--preset", "open", "--png", "a.png", "--field", "f.csv"}),
                  [](const Options& o) { return !WritesStandardOutput(o); }},
        TakenCase{"KeysOfAPreset",
                  {"--preset", "ring", "--keys"},
                  [](const Options& o) { return o.action == Action::kKeys && o.preset == "ring"; }},
        TakenCase{"KeysOfAFile",
                  {"--keys", "--aperture=-"},
                  [](const Options& o) {
                    // The "-" is an input here. It must not be mistaken for an output to standard
                    // output, which WritesStandardOutput would then report.
                    return o.action == Action::kKeys && o.aperture_file == "-" &&
                           !WritesStandardOutput(o);
                  }},
        TakenCase{"FarFieldBeforeItsProfile",
                  Normal({"--preset", "open", "--figure", "f.png", "--far-field",
                          "--profile-axis=sine", "--profile", "column=7", "--model", "intensity"}),
                  [](const Options& o) {
                    // The two dependent options stand before --profile on this line, so the parser
                    // may not drop or refuse them for coming early, nor may reading column=7 wipe
                    // them out afterwards. The profile itself is tested first, because the other
                    // terms reach through it. The row names the intensity model since --far-field
                    // is refused for the instant one, as FarFieldOfTheInstantModel shows.
                    return o.figure.look.profile && o.figure.look.profile->far_field &&
                           o.figure.look.profile->index == 7 &&
                           o.figure.look.profile->axis == figure::Profile::Axis::kSine;
                  }}),
    [](const ::testing::TestParamInfo<TakenCase>& param_info) {
      // Names the rows as in the table above, so a single one can be picked by name.
      return std::string(param_info.param.name);
    });

// The help is made from the table: every option in it, each line within 79
// columns, each option's value form beside its name.
TEST(Help, ListsEveryOptionWithinItsWidth) {
  const std::string help(UsageText());
  // The names come from the program and not from a list kept here, so a new option is checked
  // without a change to this test.
  for (const std::string_view name : OptionNames()) {
    // The newline and two spaces in front ask for the option at the start of an indented line; a
    // mention in the middle of another option's description does not count.
    EXPECT_NE(help.find("\n  " + std::string(name)), std::string::npos) << name;
  }
  std::size_t start = 0;
  while (start < help.size()) {
    const std::size_t end = help.find('\n', start);
    const std::string line = help.substr(start, end - start);
    // Columns, not bytes: a UTF-8 character's continuation bytes take none.
    const auto columns = std::count_if(line.begin(), line.end(), [](char c) {
      // The top two bits of a continuation byte are 10, so masking with 0xC0 leaves 0x80. For the
      // two bytes C3 A9 of one accented letter, C3 gives C0 and is counted, A9 gives 80 and is
      // not: one column.
      return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    });
    // A line of exactly 79 columns passes and one of 80 fails. EXPECT lets the loop go on, so one
    // run lists all the lines that are too long.
    EXPECT_LE(columns, 79) << line;
    // The quotes in the failure text make the trailing space visible. An empty line passes, as it
    // ends with nothing.
    EXPECT_FALSE(line.ends_with(" ")) << "'" << line << "'";
    start = end + 1;
  }
}

}  // namespace
}  // namespace tools::render
