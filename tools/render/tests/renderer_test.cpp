// diffraction-render as a user runs it: one table of command lines, then the
// values of its CSV at points whose values are known.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "barriers/barrier_text.h"
#include "barriers/presets.h"
#include "test_support/barrier_files.h"
#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::render {
namespace {

using test_support::OneCellBarrier;

namespace fs = std::filesystem;

// The build passes the program's path in as a macro, and every run below starts the renderer from
// it as a separate process, so the tests see what a user sees: the status, both streams and the
// files.
const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;

// Runs the renderer to its end with the given standard input.
test_support::ChildResult RunRenderer(const std::vector<std::string>& arguments,
                                      const std::string& input = "") {
  // The result carries the exit status and the two streams as separate strings, which lets the
  // tests tell the report on standard output from the one on standard error.
  return test_support::RunToEnd(kProgram, arguments, input);
}

// One row of the table: a command line and what its run must give. The rows are aggregates filled
// by position, so a new field belongs at the end with a default, or every row has to change.
struct CommandCase {
  // Becomes the last part of the test's name, so it has to be unique in the table and made of
  // letters and digits.
  const char* name;
  std::vector<std::string> arguments;  // "@" stands for the scratch directory
  // 0 for a good run, 2 for a usage or file error, else the number in the report: "Runtime error
  // 106" goes with status 106. All of them are below 256, so the system hands them back unchanged.
  int exit_status;
  std::string out;  // a part of standard output; "" = empty, "*" = anything
  std::string err;  // likewise for standard error
  // The default lets the rows that read nothing from standard input stop after five values.
  std::string input = "";
};

const std::string kAnything = "*";

// An empty expectation is the strict one: the stream must hold nothing at all, so a good run whose
// row has "" for standard error also proves that no warning was printed. Any other text only has
// to occur somewhere in the stream. The stream's name serves the failure message alone.
void ExpectText(const std::string& actual, const std::string& expected, const char* stream) {
  if (expected == kAnything) return;
  if (expected.empty()) {
    EXPECT_EQ(actual, "") << stream;
  } else {
    EXPECT_NE(actual.find(expected), std::string::npos) << stream << ": " << actual;
  }
}

// Shown by its name in test listings.
void PrintTo(const CommandCase& c, std::ostream* out) {
  *out << c.name;
}

// Holds nothing itself; the base class hands each test its row through GetParam().
class CommandLine : public ::testing::TestWithParam<CommandCase> {};

// Each row runs in a scratch directory of its own, filled with the same set of good and broken
// barrier files whether the row names them or not. An output written by one row therefore can't be
// found by another.
TEST_P(CommandLine, ExitStatusAndMessages) {
  const CommandCase& c = GetParam();
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  test_support::WriteFile(dir / "one-cell.txt", OneCellBarrier(10, 10));
  // The same barrier text with carriage returns before the line feeds. The last line's "\r\n" is
  // cut off as well, so one file covers both departures from the plain format.
  test_support::WriteFile(dir / "crlf.txt", [] {
    std::string text = OneCellBarrier(3, 4);
    std::string crlf;
    for (const char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    crlf.resize(crlf.size() - 2);  // no final line end
    return crlf;
  }());
  std::string bad = OneCellBarrier(1, 1);
  bad[2 * 21 + 4] = 'x';  // line 3, column 5
  test_support::WriteFile(dir / "bad-char.txt", bad);
  test_support::WriteFile(dir / "short-line.txt",
                          OneCellBarrier(1, 1).erase(21 * 6, 1));  // line 7: 19 chars
  test_support::WriteFile(dir / "few-lines.txt", OneCellBarrier(1, 1).substr(0, 21 * 19));
  // The 21st line is well formed in itself; it is the count alone that must be refused.
  test_support::WriteFile(dir / "many-lines.txt", OneCellBarrier(1, 1) + "....................\n");

  std::vector<std::string> arguments;
  // Taken by value, since the row is const and the mark is replaced in the copy.
  for (std::string argument : c.arguments) {
    // The mark may stand anywhere in an argument, as in "--figure=@/f.png", but only the first one
    // in each argument is replaced.
    if (const auto at = argument.find('@'); at != std::string::npos) {
      argument.replace(at, 1, dir.string());
    }
    arguments.push_back(argument);
  }
  const test_support::ChildResult run = RunRenderer(arguments, c.input);
  EXPECT_EQ(run.exit_status, c.exit_status);
  ExpectText(run.output, c.out, "standard output");
  ExpectText(run.errors, c.err, "standard error");
  // Status 2 has a fixed shape whatever the row expects: the hint must begin a line, and two line
  // feeds in all mean that exactly one line of message comes before it. A message that ran over
  // two lines, or a warning printed beside it, would fail here.
  if (c.exit_status == 2) {
    // One line naming the trouble, then the hint.
    EXPECT_NE(run.errors.find("\nTry 'diffraction-render --help'"), std::string::npos)
        << run.errors;
    EXPECT_EQ(std::count(run.errors.begin(), run.errors.end(), '\n'), 2) << run.errors;
  }
}

const std::string kHint = "Try 'diffraction-render --help'";
// A wavelength and a distance that run without a stop or a warning, for the rows that are about
// something else.
const std::vector<std::string> kNormal = {"--wavelength", "100", "--distance", "50"};

// The given arguments come after the normal ones. As the last of a repeated option counts, a row
// can override a number: Normal({"--distance", "20"}) runs at wavelength 100 and distance 20.
std::vector<std::string> Normal(std::vector<std::string> more) {
  std::vector<std::string> arguments = kNormal;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// Each row gives name, arguments, status, part of standard output, part of standard error and, if
// needed, standard input. The prefix is empty, so a test is listed by suite, test and row name
// alone. For the keys of OneCellBarrier(5, 3), cell (a, b) is key (a - 1) * 20 + (b - 1) = 82
// counted from 0: 82 '#', one blank and 317 '#' make the 400 keys. When an output goes to standard
// output, the stop's report must move to standard error, or it would mix with the data.
INSTANTIATE_TEST_SUITE_P(
    , CommandLine,
    ::testing::Values(
        // Good runs.
        CommandCase{"Help", {"--help"}, 0, "Usage:", ""},
        CommandCase{"Version", {"--version"}, 0, "diffraction-render 1.", ""},
        CommandCase{"ListPresets", {"--list-presets"}, 0, "double-slit - ", ""},
        CommandCase{"SummaryOfAPreset", Normal({"--preset", "pinhole"}), 0, "open cells 4, ", ""},
        CommandCase{"SummaryOfEveryCellOpen", Normal({"--preset", "open"}), 0,
                    "open cells 400, largest field 148868.", ""},
        CommandCase{"SummaryNamesTheLargestLevel", Normal({"--preset", "open"}), 0,
                    "largest level 93", ""},
        CommandCase{"ValuesAfterEquals",
                    {"--wavelength=100", "--distance=50", "--preset=pinhole"},
                    0,
                    "open cells 4",
                    ""},
        CommandCase{"ApertureFile", Normal({"--aperture", "@/one-cell.txt"}), 0, "open cells 1,",
                    ""},
        CommandCase{"ApertureFileWithCrLfAndNoFinalLineEnd", Normal({"--aperture", "@/crlf.txt"}),
                    0, "open cells 1,", ""},
        CommandCase{"ApertureFromStandardInput", Normal({"--aperture", "-"}), 0, "open cells 1,",
                    "", OneCellBarrier(5, 5)},
        CommandCase{"ReferenceKernel", Normal({"--preset", "pinhole", "--kernel", "reference"}), 0,
                    "open cells 4, ", ""},
        CommandCase{"NumbersOutsideThePromptRanges",
                    {"--wavelength", "-3", "--distance", "1000", "--preset", "pinhole"},
                    0,
                    "open cells 4, ",
                    ""},
        CommandCase{"NumberWithBlanksAround",
                    {"--wavelength", " 100 ", "--distance", "5e1", "--preset", "pinhole"},
                    0,
                    "open cells 4, ",
                    ""},
        CommandCase{"FieldToStandardOutput", Normal({"--preset", "pinhole", "--field", "-"}), 0,
                    "i,j,field,level,real6\n1,1,", ""},
        CommandCase{"InstantFieldToStandardOutput",
                    Normal({"--preset", "pinhole", "--field", "-", "--model", "instant"}), 0,
                    "i,j,field,level,real6\n1,1,", ""},
        CommandCase{"IntensityFieldToStandardOutput",
                    Normal({"--preset", "pinhole", "--model", "intensity", "--field", "-"}), 0,
                    "i,j,intensity,percent\n1,1,", ""},
        CommandCase{"FarFieldToStandardOutput",
                    Normal({"--preset", "pinhole", "--model", "fraunhofer", "--field", "-"}), 0,
                    "i,j,intensity,percent\n1,1,", ""},
        CommandCase{
            "SquaresFarFieldToStandardOutput",
            Normal({"--preset", "pinhole", "--model", "fraunhofer-squares", "--field", "-"}), 0,
            "i,j,intensity,percent\n1,1,", ""},
        CommandCase{"WeightedInstantFieldToStandardOutput",
                    Normal({"--preset", "pinhole", "--weights", "huygens", "--field", "-"}), 0,
                    "i,j,field,percent\n1,1,", ""},
        // Refused before anything is computed or written.
        CommandCase{"FarFieldOfASnapshot",
                    Normal({"--preset", "double-slit", "--figure", "@/f.png", "--profile", "row=30",
                            "--far-field"}),
                    2, "", "the far field, a time-averaged quantity"},
        CommandCase{"LastOfARepeatedOptionCounts",
                    Normal({"--preset", "open", "--preset", "pinhole", "--distance", "20"}), 0,
                    "open cells 4, largest field 15.994326872 at (16, 23)", ""},
        CommandCase{
            "KeysOfAPreset", {"--preset", "closed", "--keys"}, 0, std::string(400, '#') + "\n", ""},
        CommandCase{"KeysOfABarrierOnStandardInput",
                    {"--keys", "--aperture", "-"},
                    0,
                    std::string(20 * 4 + 2, '#') + " " + std::string(400 - 20 * 4 - 3, '#') + "\n",
                    "",
                    OneCellBarrier(5, 3)},
        CommandCase{"PngAndFieldFiles",
                    Normal({"--preset", "ring", "--png", "@/ring.png", "--scale", "2", "--field",
                            "@/ring.csv"}),
                    0, "", ""},
        // Figures, alone and with the other outputs.
        CommandCase{"FigurePng", Normal({"--preset", "ring", "--figure", "@/f.png"}), 0, "", ""},
        CommandCase{"FigureSvgWithEveryOption",
                    Normal({"--preset", "ring", "--figure", "@/f.svg", "--profile", "column=7",
                            "--colormap", "cividis", "--contrast", "log", "--model", "intensity"}),
                    0, "", ""},
        CommandCase{"FigurePdfUpperCase", Normal({"--preset", "ring", "--figure", "@/F.PDF"}), 0,
                    "", ""},
        CommandCase{"FigureWithPngAndField",
                    Normal({"--preset", "ring", "--figure", "@/f.png", "--width", "500", "--png",
                            "@/s.png", "--field", "@/v.csv"}),
                    0, "", ""},
        CommandCase{"FigureWithFieldToStandardOutput",
                    Normal({"--preset", "ring", "--figure=@/f.png", "--field", "-"}), 0,
                    "i,j,field,level,real6\n", ""},
        CommandCase{"CompareWithAFile",
                    Normal({"--preset", "ring", "--compare", "@/one-cell.txt", "--figure",
                            "@/f.png", "--profile", "row=100"}),
                    0, "", ""},
        CommandCase{"CompareFromStandardInput",
                    Normal({"--preset", "ring", "--compare", "-", "--figure", "@/f.svg"}), 0, "",
                    "", OneCellBarrier(2, 2)},
        CommandCase{"SweepOverTheWavelength",
                    {"--distance", "25", "--preset", "ring", "--sweep", "wavelength=2:7:0.5",
                     "--figure", "@/s.png"},
                    0,
                    "",
                    "diffraction-render: warning (λ 2, λ 2.5, λ 3, λ 3.5): the instant model's "
                    "wavefronts lie closer than two screen points somewhere"},
        CommandCase{"SweepOfThirtySixDistances",
                    {"--wavelength", "3", "--aperture", "@/one-cell.txt", "--sweep",
                     "distance=1:36:1", "--figure", "@/s.svg"},
                    0,
                    "",
                    "diffraction-render: warning (every panel): the instant model's wavefronts"},
        // The warnings on standard error, one line each, where the model misleads; none
        // where it does not.
        CommandCase{"WarnsOfTheSnapshotsSampling",
                    {"--wavelength", "3", "--distance", "25", "--preset", "double-slit", "--field",
                     "@/f.csv"},
                    0,
                    "",
                    "diffraction-render: warning: the instant model's wavefronts lie closer than "
                    "two screen points (λ < 4 sin θ) on 67.6 % of the screen"},
        CommandCase{"WarnsOfTheLatticeOfPointSources",
                    {"--wavelength", "1", "--distance", "5", "--preset", "open", "--model",
                     "intensity", "--field", "@/f.csv"},
                    0,
                    "",
                    "diffraction-render: warning: λ 1 is below 2 cells"},
        CommandCase{"WarnsOfNothingAtFiveAndThirty",
                    {"--wavelength", "5", "--distance", "30", "--preset", "double-slit", "--field",
                     "@/f.csv"},
                    0,
                    "",
                    ""},
        CommandCase{"SweepOfThePresets",
                    Normal({"--sweep", "presets", "--figure", "@/s.pdf", "--contrast", "share"}), 0,
                    "", ""},

        // Usage errors that need the process: the message's one line and hint
        // on standard error and status 2 (a few of the command line's own,
        // all of which command_line_test.cpp reads in process), and what the
        // files and the barrier's text bring.
        CommandCase{"NoArguments", {}, 2, "", "--wavelength is missing"},
        CommandCase{"UnknownOption", Normal({"--preset", "open", "--colour"}), 2, "",
                    "unknown option '--colour'"},
        CommandCase{"PngOfAnotherKind", Normal({"--preset", "open", "--png", "@/screen.jpg"}), 2,
                    "", "--png needs a file name ending in .png, not '"},
        CommandCase{"UnknownPreset", Normal({"--preset", "triangle"}), 2, "",
                    "no preset named 'triangle'"},
        CommandCase{"FigureOfAnUnknownKind", Normal({"--preset", "open", "--figure", "@/f.gif"}), 2,
                    "", "--figure needs a file name ending in .png, .svg or .pdf, not '"},
        CommandCase{
            "CompareWithAMissingFile",
            Normal({"--preset", "open", "--figure", "@/f.png", "--compare", "@/nothing.txt"}), 2,
            "", "nothing.txt: No such file or directory"},
        CommandCase{
            "CompareWithABrokenFile",
            Normal({"--preset", "open", "--figure", "@/f.png", "--compare", "@/bad-char.txt"}), 2,
            "", "bad-char.txt:3:5: 'x' is neither"},
        CommandCase{"FigureFileNotWritable",
                    Normal({"--preset", "open", "--figure", "@/no/such/dir/f.png"}), 2, "",
                    "cannot write "},
        CommandCase{"ApertureFileMissing", Normal({"--aperture", "@/nothing.txt"}), 2, "",
                    "nothing.txt: No such file or directory"},
        CommandCase{"ApertureWithABadCharacter", Normal({"--aperture", "@/bad-char.txt"}), 2, "",
                    "bad-char.txt:3:5: 'x' is neither '.' (open) nor '#' (opaque)"},
        CommandCase{"ApertureWithAShortLine", Normal({"--aperture", "@/short-line.txt"}), 2, "",
                    "short-line.txt:7:20: line has 19 characters, not 20"},
        CommandCase{"ApertureWithTooFewLines", Normal({"--aperture", "@/few-lines.txt"}), 2, "",
                    "few-lines.txt:20: only 19 lines, not 20"},
        CommandCase{"ApertureWithTooManyLines", Normal({"--aperture", "@/many-lines.txt"}), 2, "",
                    "many-lines.txt:21: more than 20 lines"},
        CommandCase{"ApertureOnStandardInputBroken", Normal({"--aperture", "-"}), 2, "",
                    "<standard input>:1:1: byte 0x20", " ..."},
        CommandCase{"FieldFileNotWritable",
                    Normal({"--preset", "open", "--field", "@/no/such/dir/field.csv"}), 2, "",
                    "field.csv: No such file or directory"},
        CommandCase{"PngFileNotWritable",
                    Normal({"--preset", "open", "--png", "@/no/such/dir/screen.png"}), 2, "",
                    "cannot write "},

        // Run-time stops: the report and status of the interactive program.
        CommandCase{"WavelengthNotANumber",
                    {"--wavelength", "abc", "--distance", "50", "--preset", "open"},
                    106,
                    "Runtime error 106 at 0001:0001.\r\n",
                    ""},
        CommandCase{"DistanceWithAComma",
                    {"--wavelength", "100", "--distance", "1,5", "--preset", "open"},
                    106,
                    "Runtime error 106 at 0001:0002.\r\n",
                    ""},
        CommandCase{"NumberBeyondTheRange",
                    {"--wavelength", "1e39", "--distance", "50", "--preset", "open"},
                    106,
                    "Runtime error 106 at 0001:0001.\r\n",
                    ""},
        CommandCase{"NoWavelength",
                    {"--wavelength", "0", "--distance", "50", "--preset", "pinhole"},
                    200,
                    "Runtime error 200 at 0004:0007.\r\n",
                    ""},
        CommandCase{"NoOpenCell", Normal({"--preset", "closed"}), 200,
                    "Runtime error 200 at 0005:0002.\r\n", ""},
        CommandCase{"DistanceWhoseSquareOverflows",
                    {"--wavelength", "100", "--distance", "2e19", "--preset", "pinhole"},
                    205,
                    "Runtime error 205 at 0004:0001.\r\n",
                    ""},
        // With the data on standard output, the report goes to standard error.
        CommandCase{"BadNumberWithFieldToStandardOutput",
                    {"--wavelength", "abc", "--distance", "50", "--preset", "open", "--field", "-"},
                    106,
                    "",
                    "Runtime error 106 at 0001:0001.\r\n"},
        CommandCase{"StopWithPngToStandardOutput", Normal({"--preset", "closed", "--png", "-"}),
                    200, "", "Runtime error 200 at 0005:0002.\r\n"},
        CommandCase{"StopWithFigureToStandardOutput",
                    {"--distance", "25", "--preset", "ring", "--sweep", "wavelength=0:2:1",
                     "--figure", "-", "--format", "svg"},
                    200,
                    "",
                    "Runtime error 200 at 0004:0007.\r\n"},
        CommandCase{"UsageErrorWithFieldToStandardOutput",
                    Normal({"--preset", "open", "--field", "-", "--scale", "2"}), 2, "",
                    "--scale needs --png"},
        CommandCase{"FigureOfNoOpenCell", Normal({"--preset", "closed", "--figure", "@/f.png"}),
                    200, "Runtime error 200 at 0005:0002.\r\n", ""},
        CommandCase{"CompareWithNoOpenCell",
                    Normal({"--preset", "ring", "--compare", "closed", "--figure", "@/f.png"}), 200,
                    "Runtime error 200 at 0005:0002.\r\n", ""},
        CommandCase{"SweepThroughAWavelengthOfZero",
                    {"--distance", "25", "--preset", "ring", "--sweep", "wavelength=0:2:1",
                     "--figure", "@/s.png"},
                    200,
                    "Runtime error 200 at 0004:0007.\r\n",
                    ""},
        CommandCase{
            "SweepOfPresetsWithABadNumber",
            {"--wavelength", "3", "--distance", "2,5", "--sweep", "presets", "--figure", "@/s.png"},
            106,
            "Runtime error 106 at 0001:0002.\r\n",
            ""},
        CommandCase{"WavelengthWhosePhaseOverflows",
                    {"--wavelength", "1e-37", "--distance", "50", "--preset", "pinhole", "--png",
                     "@/stop.png"},
                    205,
                    "Runtime error 205 at 0004:0008.\r\n",
                    ""}),
    [](const ::testing::TestParamInfo<CommandCase>& param_info) {
      // googletest takes the name from here in place of the row's number, so a single row can be
      // picked with a filter and keeps its name when rows are added above it.
      return std::string(param_info.param.name);
    });

// The field file of a run, by point.
struct FieldRow {
  // The field as the file writes it in decimal, good to 12 significant digits.
  double field;
  // The field as a whole percentage of the square of the number of open cells, as the known values
  // below bear out: 64944.77 with 400 open cells is 40.59 % of 160000, level 41.
  int level;
  // The same field once more, as the 12 hexadecimal digits of its six bytes, which DecodeReal6
  // turns back into a number.
  std::string real6;
};

// Reads the five-column file of the instant model and checks its shape on the way, so a caller may
// drop the result and still have the file tested. The checks are EXPECTs because ASSERT can't be
// used in a function that returns a value. A line with a missing number makes std::stoi throw,
// which fails the test as well.
std::map<std::pair<int, int>, FieldRow> ParseFieldCsv(const std::string& text) {
  std::map<std::pair<int, int>, FieldRow> rows;
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "i,j,field,level,real6");
  // The counters run on their own and are never set from the line just read, so a point that is
  // left out or swapped shows up at its line.
  int expected_i = 1;
  int expected_j = 1;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string i, j, field, level, real6;
    std::getline(fields, i, ',');
    std::getline(fields, j, ',');
    std::getline(fields, field, ',');
    std::getline(fields, level, ',');
    std::getline(fields, real6, ',');
    // The run's order: i outer, j inner.
    EXPECT_EQ(std::stoi(i), expected_i);
    EXPECT_EQ(std::stoi(j), expected_j);
    // The screen is 100 by 100 points: (1, 100) is followed by (2, 1).
    if (++expected_j > 100) {
      expected_j = 1;
      ++expected_i;
    }
    // The last field takes the rest of the line, so a stray carriage return before the line feed
    // would make this 13.
    EXPECT_EQ(real6.size(), 12U) << line;
    rows[{std::stoi(i), std::stoi(j)}] = {std::strtod(field.c_str(), nullptr), std::stoi(level),
                                          real6};
  }
  // The map holds a repeated point once, so this count is of distinct points: all 100 * 100 of
  // them must be there.
  EXPECT_EQ(rows.size(), 10'000U);
  return rows;
}

// The value of the six bytes written as hexadecimal, decoded independently.
double DecodeReal6(const std::string& hex) {
  // Byte 0 is the exponent with a bias of 129, bytes 1 to 5 hold a 39-bit fraction from its lowest
  // byte to its highest, and the top bit of byte 5 is the sign. The leading 1 of the mantissa
  // isn't stored. So "810000000000" is 1, and "820000000080" is -2: exponent 130 - 129 = 1,
  // fraction 0, sign set.
  unsigned bytes[6];
  for (int k = 0; k < 6; ++k) {
    bytes[k] = static_cast<unsigned>(
        std::stoul(hex.substr(static_cast<std::size_t>(2 * k), 2), nullptr, 16));
  }
  // An exponent byte of 0 means the value zero whatever the other bytes hold; the formula below
  // would give a tiny number instead.
  if (bytes[0] == 0) return 0;
  double fraction = 0;
  for (int k = 1; k <= 5; ++k) {
    // The sign shares byte 5 with the fraction's top seven bits and has to be masked out, or each
    // negative number would gain 1 in its fraction.
    const unsigned byte = k == 5 ? bytes[k] & 0x7F : bytes[k];
    // Byte 5 weighs 2^-7 and byte 1 weighs 2^-39, so 0x40 in byte 5 adds 64 / 128 = 0.5. The 39
    // bits fit into a double's 53, so the sum is exact.
    fraction += std::ldexp(byte, 8 * (k - 1) - 39);
  }
  const double magnitude = std::ldexp(1 + fraction, static_cast<int>(bytes[0]) - 129);
  return (bytes[5] & 0x80) != 0 ? -magnitude : magnitude;
}

// A point of the screen with the field it must have. The tolerance is absolute and goes with the
// digits given: 0.634564 with 5e-7 is right to the last digit written. The level is compared
// exactly.
struct KnownValue {
  int i;
  int j;
  double field;
  double tolerance;
  int level;
};

// Ties three columns together: the decimal field must be near the known value and near the number
// its six bytes decode to, and the level must match. Rounding to 12 significant digits changes a
// number by at most 5e-12 of itself, within the 1e-11 allowed, and the added 1e-300 keeps that
// tolerance above zero where the field is 0. The run must write the instant model's file to
// standard output, the only form ParseFieldCsv takes.
void ExpectKnownValues(const std::vector<std::string>& arguments, const std::string& input,
                       const std::vector<KnownValue>& known) {
  const test_support::ChildResult run = RunRenderer(arguments, input);
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const auto rows = ParseFieldCsv(run.output);
  for (const KnownValue& value : known) {
    // at() throws for a point the file lacks, where operator[] would quietly make up a row of
    // zeros.
    const FieldRow& row = rows.at({value.i, value.j});
    EXPECT_NEAR(row.field, value.field, value.tolerance) << value.i << ", " << value.j;
    // 12 significant digits of the very value the bytes hold.
    EXPECT_NEAR(row.field, DecodeReal6(row.real6), 1e-11 * std::abs(row.field) + 1e-300)
        << value.i << ", " << value.j;
    EXPECT_EQ(row.level, value.level) << value.i << ", " << value.j;
  }
}

// The help says what each model is and where each regime begins, as the
// code has them, in lines that fit a terminal.
TEST(Help, NamesTheModelsAndTheRegimes) {
  // No wavelength, distance or barrier is given: the help has to come without them.
  const auto run = RunRenderer({"--help"}, "");
  ASSERT_EQ(run.exit_status, 0);
  for (const std::string phrase :
       {"instant: the square of the waves' sum at one moment", "intensity: |Σ exp(ikr)|²",
        "twice the time average", "fraunhofer: the far field", "fraunhofer-squares: the far field",
        "huygens: each cell's wave times (D/r)(1 + D/r)/2", "--weights W", "--profile-axis A",
        "rules of thumb: Fraunhofer (far field) for N_F << 1", "geometrical optics for N_F >> 1",
        "phase=A:B:STEP", "--far-field", "--font-scale F", "at\n                   most 36",
        "320 to 10000 (default 1600)", "20, 35, 45, 60, 75 and 90 %"}) {
    // Phrases are matched byte for byte, line breaks and indentation included, so wrapping the
    // help's text anew can break a phrase that spans two lines.
    EXPECT_NE(run.output.find(phrase), std::string::npos) << phrase;
  }
  // These must not appear. The intensity model is described as twice the time average, so a line
  // calling it the time average itself would be wrong by a factor of two.
  EXPECT_EQ(run.output.find("classic"), std::string::npos);
  EXPECT_EQ(run.output.find("intensity: the time average"), std::string::npos);
  // The options and their descriptions (the usage lines above them are
  // long by their own nature).
  std::istringstream lines(run.output);
  for (std::string line; std::getline(lines, line);) {
    // A described line either starts an option or continues a description, which is indented by
    // exactly 19 blanks. The length is tested because line[19] of a line of just 19 blanks is the
    // terminating null, which would pass as text.
    const bool described = line.starts_with("  --") || (line.starts_with(std::string(19, ' ')) &&
                                                        line.size() > 19 && line[19] != ' ');
    if (described) {
      // size() counts bytes, and signs such as Σ take more than one in UTF-8, so a line that has
      // them is held to fewer than 80 columns.
      EXPECT_LE(line.size(), 80U) << line;
    }
  }
}

// With one open cell the field is sin²(2πr/λ), r being the distance from cell to point, so the
// values can be worked out by hand. Cell (10, 10) faces point (30, 30). Point (29, 30) is one step
// aside: r = √(50² + 1) ≈ 50.01, a phase 0.000628 past π, and its squared sine is 3.947e-7. A
// small error in r or in the phase would show most clearly there.
TEST(FieldCsv, OneOpenCellInTheMiddle) {
  ExpectKnownValues(Normal({"--aperture", "-", "--field", "-"}), OneCellBarrier(10, 10),
                    {{29, 30, 3.94705e-7, 5e-12, 0},
                     {1, 1, 0.634564, 5e-7, 63},
                     {50, 50, 0.203350, 5e-7, 20},
                     {60, 30, 0.248705, 5e-7, 25}});
}

// At distance 0 the point facing the open cell has r = 0 and must be exactly 0, with no tolerance
// and no division by r. At (55, 30) r is 25, a quarter of the wavelength, so the sine is 1 and the
// level 100.
TEST(FieldCsv, OneOpenCellOnTheScreenPlane) {
  ExpectKnownValues({"--wavelength", "100", "--distance", "0", "--aperture", "-", "--field", "-"},
                    OneCellBarrier(10, 10),
                    {{30, 30, 0, 0, 0}, {55, 30, 1.0, 5e-6, 100}, {80, 80, 0.929108, 5e-7, 93}});
}

// The levels are percentages of 400² = 160000, rounded to the nearest: 148868.45 is 93.04 %, level
// 93, and 277.973 is 0.17 %, level 0.
TEST(FieldCsv, EveryCellOpen) {
  const std::vector<KnownValue> known = {{1, 1, 96146.52, 5e-3, 60},
                                         {30, 30, 277.973, 5e-4, 0},
                                         {100, 100, 64944.77, 5e-3, 41},
                                         {67, 70, 148868.45, 5e-3, 93}};
  ExpectKnownValues(Normal({"--preset", "open", "--field", "-"}), "", known);
}

// The far field's CSV is about the open cells' centre: for an opening off
// the barrier's centre it approaches the intensity model's CSV as D grows,
// and both peak on the point facing the opening (x -6.5 or -5.5, y -0.5 or
// 0.5). About the barrier's centre they stayed 43.7, 11.5 and 2.5 % of n^2
// apart, the far field's peak 6 cells away.
TEST(FieldCsv, AnOpeningOffTheCentreGoesOverIntoItsFarField) {
  // Built in the file format, rows b outside and columns a inside. Columns 15 to 18 and rows 9 to
  // 12 are open, a square of 16 cells centred on column 16.5 and row 10.5.
  std::string barrier;
  for (int b = 1; b <= 20; ++b) {
    for (int a = 1; a <= 20; ++a) barrier += a >= 15 && a <= 18 && b >= 9 && b <= 12 ? '.' : '#';
    barrier += '\n';
  }
  // The percent column of each row, and the row of the largest.
  const auto percents = [&](const char* distance, const char* model) {
    // The two models compared here write four columns, which ParseFieldCsv would refuse, so this
    // reads the file itself. It keeps the text after the last comma of each row, in the file's
    // order of i outside and j inside.
    const auto run = RunRenderer({"--wavelength", "3", "--distance", distance, "--aperture", "-",
                                  "--model", model, "--field", "-"},
                                 barrier);
    EXPECT_EQ(run.exit_status, 0) << run.errors;
    std::vector<double> values;
    std::istringstream lines(run.output);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "i,j,intensity,percent");
    while (std::getline(lines, line)) values.push_back(std::stod(line.substr(line.rfind(',') + 1)));
    EXPECT_EQ(values.size(), 10000U);
    return values;
  };
  // Starts at 100 so that the first bound is 10 percentage points. Each later bound is a tenth of
  // the difference just measured, so the largest differences must lie below 10, 1 and 0.1 at
  // distances 25, 100 and 400.
  double previous = 100;
  for (const char* distance : {"25", "100", "400"}) {
    const std::vector<double> intensity = percents(distance, "intensity");
    const std::vector<double> far = percents(distance, "fraunhofer");
    // The loop below indexes both lists by the size of one, so a difference in length has to end
    // the test here.
    ASSERT_EQ(intensity.size(), far.size());
    double largest = 0;
    for (std::size_t k = 0; k < far.size(); ++k) {
      largest = std::max(largest, std::abs(far[k] - intensity[k]));
    }
    EXPECT_LT(largest, previous / 10) << "D " << distance;
    previous = largest;
    for (const auto* values : {&intensity, &far}) {
      // The place in the list is (i - 1) * 100 + (j - 1): place 2228 is i = 23, j = 29. Among
      // equal largest values max_element takes the first, which is why either neighbour of the
      // centre is accepted below.
      const auto peak =
          static_cast<int>(std::max_element(values->begin(), values->end()) - values->begin());
      const int i = peak / 100 + 1;
      const int j = peak % 100 + 1;
      // The screen's i runs against the barrier's column: the opening's centre, 6 columns above
      // the middle 10.5, faces a point 6 below the middle 29.5, which is 23.5.
      EXPECT_TRUE(i == 23 || i == 24) << "D " << distance << ": peak at i = " << i;
      EXPECT_TRUE(j == 29 || j == 30) << "D " << distance << ": peak at j = " << j;
    }
  }
}

TEST(FieldCsv, TheTwoKernelsWriteTheSameFile) {
  const auto fast = RunRenderer(Normal({"--preset", "cross", "--field", "-", "--kernel", "fast"}));
  const auto reference =
      RunRenderer(Normal({"--preset", "cross", "--field", "-", "--kernel", "reference"}));
  ASSERT_EQ(fast.exit_status, 0);
  ASSERT_EQ(reference.exit_status, 0);
  // Compared as whole files, byte for byte. EXPECT_TRUE keeps a failure from printing two files of
  // 10,000 rows.
  EXPECT_TRUE(fast.output == reference.output);
}

TEST(Outputs, PngIsTheScreenEnlargedAndTheCsvHasEveryPoint) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  const auto run =
      RunRenderer(Normal({"--preset", "double-slit", "--png", (dir / "screen.png").string(),
                          "--scale", "2", "--field", (dir / "field.csv").string()}));
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(run.output, "");
  const std::string png = test_support::ReadFile(dir / "screen.png");
  // The header words read below end at byte 23, so a shorter file has to stop the test before they
  // are read.
  ASSERT_GT(png.size(), 24U);
  EXPECT_EQ(png.substr(1, 3), "PNG");
  // IHDR: width and height, big-endian, right after the signature and chunk head.
  auto word = [&](std::size_t at) {
    // Each byte goes through unsigned char first; a plain char of 0x80 or more may be negative and
    // would spoil the bits above it. The signature's 8 bytes, the chunk's length and its name put
    // the width at byte 16 and the height at byte 20.
    return (static_cast<unsigned char>(png[at]) << 24) |
           (static_cast<unsigned char>(png[at + 1]) << 16) |
           (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
  };
  // Scale 2 doubles a screen of 640 by 480.
  EXPECT_EQ(word(16), 1280);
  EXPECT_EQ(word(20), 960);
  // The rows aren't needed here; reading them checks the header, the order and the count.
  ParseFieldCsv(test_support::ReadFile(dir / "field.csv"));
}

TEST(Outputs, AStoppedRunReportsOnStandardOutputAndWritesNoFile) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  // No cell is open in this preset, so the run stops with 200 though both outputs were asked for.
  const auto run = RunRenderer(Normal({"--preset", "closed", "--png", (dir / "screen.png").string(),
                                       "--field", (dir / "field.csv").string()}));
  EXPECT_EQ(run.exit_status, 200);
  EXPECT_EQ(run.output, "Runtime error 200 at 0005:0002.\r\n");
  EXPECT_FALSE(fs::exists(dir / "screen.png"));
  EXPECT_FALSE(fs::exists(dir / "field.csv"));
  // Stricter than the two checks above: a temporary file left under some other name would fail
  // here.
  EXPECT_TRUE(fs::is_empty(dir));
}

// "-" writes standard output: the very bytes the file gets, and nothing else.
TEST(Outputs, StandardOutputGetsTheFilesBytes) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  // The same output asked for in two ways, and the name of the file the first way writes.
  struct Case {
    std::vector<std::string> to_file;
    std::vector<std::string> to_standard_output;
    std::string file;
  };
  // Standard output has no file name whose ending could tell a figure's kind, so those runs name
  // it with --format. Everything else must be the same in both lists, or the bytes would differ
  // for a reason that isn't tested.
  const std::vector<Case> cases = {
      {{"--png", (dir / "s.png").string(), "--scale", "2"},
       {"--png", "-", "--scale", "2"},
       "s.png"},
      {{"--field", (dir / "f.csv").string(), "--model", "intensity"},
       {"--model", "intensity", "--field", "-"},
       "f.csv"},
      {{"--figure", (dir / "f.svg").string()}, {"--figure", "-", "--format", "svg"}, "f.svg"},
      {{"--figure", (dir / "f.png").string(), "--width", "400"},
       {"--figure", "-", "--format", "png", "--width", "400"},
       "f.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> to_file = Normal({"--preset", "ring"});
    to_file.insert(to_file.end(), c.to_file.begin(), c.to_file.end());
    std::vector<std::string> to_output = Normal({"--preset", "ring"});
    to_output.insert(to_output.end(), c.to_standard_output.begin(), c.to_standard_output.end());
    const auto filed = RunRenderer(to_file);
    const auto written = RunRenderer(to_output);
    ASSERT_EQ(filed.exit_status, 0) << filed.errors;
    ASSERT_EQ(written.exit_status, 0) << written.errors;
    EXPECT_EQ(filed.output, "");
    EXPECT_EQ(written.errors, "");
    // Two empty outputs would also be equal; this makes sure that there is something to compare.
    EXPECT_GT(written.output.size(), 100U);
    // Two separate runs must give the same bytes, so an output may hold nothing that changes from
    // run to run, such as the time.
    EXPECT_TRUE(written.output == test_support::ReadFile(dir / c.file));
  }
}

TEST(Outputs, APngOfAnotherNameWritesNothing) {
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  test_support::WriteFile(dir / "kept.jpg", "kept by the user\n");
  // A new file, one that already exists, and a name that is "png" without the dot: the ending has
  // to be ".png" itself.
  for (const char* name : {"new.jpg", "kept.jpg", "png"}) {
    const auto run = RunRenderer(Normal(
        {"--preset", "ring", "--png", (dir / name).string(), "--field", (dir / "f.csv").string()}));
    EXPECT_EQ(run.exit_status, 2) << name;
    EXPECT_EQ(run.output, "");
  }
  EXPECT_EQ(test_support::ReadFile(dir / "kept.jpg"), "kept by the user\n");
  // One entry, the kept file. The CSV had a good name, yet it must be missing too, as the run is
  // refused before it writes anything.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// The keys, typed into the editor, make the barrier of the file: the cell at
// column a, row b is key (a - 1) * 20 + (b - 1).
TEST(Keys, AreEachPresetsCellsColumnByColumn) {
  for (const barriers::Preset& preset : barriers::Presets()) {
    SCOPED_TRACE(preset.name);
    // The barrier goes in as text on standard input, so this covers reading the format as well as
    // the keys. No wavelength or distance is needed for --keys.
    const auto run =
        RunRenderer({"--keys", "--aperture", "-"}, barriers::FormatBarrierText(preset.barrier));
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    // 400 keys and the line feed. The loops below index the output up to key 399, so a shorter one
    // has to stop the test here.
    ASSERT_EQ(run.output.size(), 401U);
    EXPECT_EQ(run.output.back(), '\n');
    for (int a = 1; a <= 20; ++a) {
      for (int b = 1; b <= 20; ++b) {
        const char key = run.output[static_cast<std::size_t>((a - 1) * 20 + (b - 1))];
        // An open cell, 1 in the grid, is a blank among the keys, though the file format writes it
        // as '.'.
        EXPECT_EQ(key, preset.barrier(a, b) == 1 ? ' ' : '#') << a << ", " << b;
      }
    }
    // Naming the preset must give the same keys as feeding its text in.
    EXPECT_TRUE(RunRenderer({"--preset", std::string(preset.name), "--keys"}).output == run.output);
  }
}

// Under a memory limit a figure is drawn, or refused as out of memory with
// the size it needs: never a bare reason of the system or the library. A
// sheet's panels are computed one after another where no thread can start.
TEST(Figures, MemoryThatRunsOutIsSaidAsSuch) {
#if defined(__SANITIZE_ADDRESS__)
  // Taken where the compiler defines this macro for the sanitizer, as GCC does. GTEST_SKIP returns
  // from the test, so nothing after it runs.
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  // Clang's way to ask. The question stands in an #if of its own, since a preprocessor without
  // __has_feature couldn't parse it even behind an &&.
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
#endif
  const test_support::TempDirectory scratch;
  const std::string figure = (scratch.path() / "f.png").string();
  struct Case {
    const char* what;
    int megabytes;  // the address space the run may take
    std::vector<std::string> arguments;
    bool drawn;
  };
  // The two sides of the limit: 36 panels have to fit into 250 MB, while a sheet 10000 pixels wide
  // can't fit into 200 MB and must be refused by name and size.
  const std::vector<Case> cases = {
      {"a sheet of 36 panels",
       250,
       {"--wavelength", "3", "--preset", "double-slit", "--sweep", "distance=1:36:1"},
       true},
      {"the largest figure",
       200,
       {"--wavelength", "3", "--distance", "25", "--preset", "double-slit", "--width", "10000",
        "--font-scale", "3", "--profile", "row=30", "--far-field", "--model", "intensity"},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The shell sets the limit on itself and then becomes the renderer, so the limit, the streams
    // and the exit status are all the renderer's. The argument after the script is its $0, the
    // program, and the rest are "$@", passed on unsplit. ulimit -v counts in units of 1024 bytes,
    // so 250 becomes 256000. If the limit can't be set, the && keeps the renderer from running
    // without one.
    std::vector<std::string> arguments = {
        "-c", "ulimit -v " + std::to_string(c.megabytes * 1024) + " && exec \"$0\" \"$@\"",
        kProgram};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    arguments.insert(arguments.end(), {"--figure", figure});
    const auto run = test_support::RunToEnd("/bin/sh", arguments);
    if (c.drawn) {
      EXPECT_EQ(run.exit_status, 0) << run.errors;
      EXPECT_TRUE(fs::exists(figure));
    } else {
      // Running out of memory counts as a failure to write the output, status 2, with the figure's
      // size in pixels in the message. The number of bytes after "about" is left open.
      EXPECT_EQ(run.exit_status, 2);
      EXPECT_NE(run.errors.find("cannot draw " + figure +
                                ": out of memory: a figure of 10000 x 17908 pixels needs about "),
                std::string::npos)
          << run.errors;
      EXPECT_FALSE(fs::exists(figure));
    }
    // Both cases use one file name, so a figure left by the first would make the second's check
    // for its absence fail. Removing a file that isn't there is no error.
    fs::remove(figure);
  }
}

TEST(Presets, EachIsListedWithItsBarrierInTheFileFormat) {
  const auto run = RunRenderer({"--list-presets"});
  ASSERT_EQ(run.exit_status, 0);
  // The names are written out rather than taken from the presets' own list, so a preset that is
  // renamed or dropped fails here.
  for (const char* name : {"single-slit", "double-slit", "square", "pinhole", "cross", "grating",
                           "ring", "open", "closed"}) {
    const barriers::Preset* preset = barriers::FindPreset(name);
    ASSERT_NE(preset, nullptr) << name;
    // The name, the description and the barrier have to follow one another directly, so a barrier
    // listed under another preset's heading isn't accepted.
    const std::string block = std::string(name) + " - " + std::string(preset->description) + "\n" +
                              barriers::FormatBarrierText(preset->barrier);
    EXPECT_NE(run.output.find(block), std::string::npos) << name;
    // The listed text reads back as the same barrier.
    const auto parsed = barriers::ParseBarrierText(barriers::FormatBarrierText(preset->barrier));
    // The parser returns either a grid or something else that tells of an error. The check has to
    // come first, as std::get throws when the variant doesn't hold a grid.
    ASSERT_TRUE(std::holds_alternative<state::ApertureGrid>(parsed));
    EXPECT_TRUE(std::get<state::ApertureGrid>(parsed) == preset->barrier);
  }
}

}  // namespace
}  // namespace tools::render
