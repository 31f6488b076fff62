// The built program driven through a pipe under SDL's offscreen video driver:
// the exact bytes it writes and the exit status of each way a run ends.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_texts.h"
#include "test_support/child_process.h"
#include "test_support/files.h"

namespace {

using test_support::ChildOptions;
using test_support::InputChunk;
using test_support::RunChild;
using namespace std::chrono_literals;

// The shared prompt text carries no line end, so it is added here. Expected output ends its lines
// with CR LF, while the input in the cases below ends them with LF alone.
const std::string kPromptWavelength = app::test_texts::kPromptWavelength + "\r\n";
const std::string kPromptDistance = app::test_texts::kPromptDistance + "\r\n";
// The line end is part of the text because the whole output is compared for equality. The case
// that expects this message also expects exit status 1.
const std::string kGraphicsMessage = "BGI Error: Graphics not initialized (use InitGraph)\r\n";

// Selects between two separately built executables. The second one stops with the graphics message
// unless EGAVGA.BGI lies in its working directory.
enum class Program { kBuilt, kWithoutDriver };

// The table fills these fields by position, so their order must match the rows. The last two have
// defaults, which lets a row for the ordinary program stop at its status.
struct PipeCase {
  const char* name;
  // A chunk may carry a time beside its text, as {" k", 300ms} does, to keep later keys apart from
  // the first ones.
  std::vector<InputChunk> input;
  // Everything on standard output, including the echo of the typed lines. The keys that decide the
  // cells leave no trace in it: 400 spaces add nothing.
  std::string expected_output;
  // For a runtime error this equals the number in the printed message (106, 200 or 205). The cases
  // that end in ^C expect 255.
  int expected_status;
  Program program = Program::kBuilt;
  bool driver_in_working_directory = false;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PipeCase. Without it a failing case would be shown as raw bytes.
void PrintTo(const PipeCase& c, std::ostream* out) {
  *out << c.name;
}

// One key decides one cell and a run takes 400 of them, so Cells(' ', 399) leaves the last cell to
// the key that follows. The count must not be negative, since the cast would turn it into a huge
// length.
std::string Cells(char key, int count) {
  return std::string(static_cast<std::size_t>(count), key);
}

// Both prompts already end their line, so each answer starts on a new one: Transcript("100", "50")
// gives the first prompt, 100, the second prompt and 50, each on its own line.
std::string Transcript(const std::string& first_line, const std::string& second_line) {
  std::string text = kPromptWavelength + first_line + "\r\n" + kPromptDistance;
  // An empty second line means that the first line answered both prompts, as "100 50" does.
  // Nothing more is echoed then, not even a line end.
  if (!second_line.empty()) text += second_line + "\r\n";
  return text;
}

class ProgramThroughPipe : public ::testing::TestWithParam<PipeCase> {};

TEST_P(ProgramThroughPipe, WritesItsTranscriptAndEndsWithItsStatus) {
  const PipeCase& c = GetParam();
  ChildOptions options;
  options.program =
      c.program == Program::kBuilt ? DIFFRACTION_PROGRAM : DIFFRACTION_PROGRAM_WITHOUT_DRIVER;
  options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  // Each case gets its own directory, so a driver file copied for one case cannot be found by the
  // case that expects none.
  options.working_directory = test_support::MakeTempDirectory();
  // The copy has to be in place before the program starts. If it fails, copy_file throws and the
  // case fails there.
  if (c.driver_in_working_directory) {
    std::filesystem::copy_file(std::filesystem::path(DIFFRACTION_TEST_DRIVER_DIR) / "EGAVGA.BGI",
                               std::filesystem::path(options.working_directory) / "EGAVGA.BGI");
  }
  options.input = c.input;
  const auto result = RunChild(options);
  // Checked first and fatally, because the output and status of a run that was cut short would say
  // nothing about how it ends.
  ASSERT_FALSE(result.timed_out) << "output so far: " << result.output;
  EXPECT_EQ(result.output, c.expected_output);
  EXPECT_EQ(result.exit_status, c.expected_status) << "stderr: " << result.errors;
}

// The final line end matters: without it the cell keys that follow would join the line holding the
// second number.
const std::string kNumbers = "100\n50\n";

// The lambda turns each row's name into the test's name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Runs, ProgramThroughPipe,
    ::testing::Values(PipeCase{"NormalRunEndsWithK",
                               {{kNumbers + Cells(' ', 400) + "k"}},
                               Transcript("100", "50"),
                               0},
                      PipeCase{"OtherKeysDoNotEndTheWait",
                               {{kNumbers + Cells(' ', 400) + "K\r\x1b"}, {" k", 300ms}},
                               Transcript("100", "50"),
                               0},
                      PipeCase{"OneLineAnswersBothPrompts",
                               {{"100 50\n" + Cells(' ', 400) + "k"}},
                               Transcript("100 50", ""),
                               0},
                      PipeCase{"EmptyLineIsSkipped",
                               {{"\n100\n50\n" + Cells(' ', 400) + "k"}},
                               kPromptWavelength + "\r\n100\r\n" + kPromptDistance + "50\r\n",
                               0},
                      PipeCase{"KTypedAheadEndsTheRunAtOnce",
                               {{kNumbers + Cells('#', 399) + " k"}},
                               Transcript("100", "50"),
                               0},
                      // Ctrl+Space (NUL) and Alt+Space (Escape, space) open the last
                      // cell, one key each: k then ends the run.
                      PipeCase{"CtrlSpaceIsOneOpenCell",
                               {{"100 50\n" + Cells('x', 399) + std::string(1, '\0') + "k"}},
                               Transcript("100 50", ""),
                               0},
                      PipeCase{"AltSpaceIsOneOpenCell",
                               {{"100 50\n" + Cells('x', 399) + "\x1b k"}},
                               Transcript("100 50", ""),
                               0},
                      PipeCase{"AltF4InTheTerminalEndsTheWait",
                               {{kNumbers + Cells(' ', 400) + "\x1b[1;3S"}},
                               Transcript("100", "50"),
                               0},
                      PipeCase{"AltF4DecidingTheLastCellLeavesItsKForTheEnd",
                               {{kNumbers + Cells(' ', 399) + "\x1b[1;3S"}},
                               Transcript("100", "50"),
                               0},
                      PipeCase{"BadNumberStopsWith106",
                               {{"abc\n"}},
                               kPromptWavelength + "abc\r\nRuntime error 106 at 0001:0001.\r\n",
                               106},
                      PipeCase{"BadSecondTokenStopsAfterTheSecondPrompt",
                               {{"100 abc\n"}},
                               kPromptWavelength + "100 abc\r\n" + kPromptDistance +
                                   "Runtime error 106 at 0001:0002.\r\n",
                               106},
                      PipeCase{"NumberBeyondTheRangeStopsWith106",
                               {{"100\n1e39\n"}},
                               Transcript("100", "1e39") + "Runtime error 106 at 0001:0002.\r\n",
                               106},
                      PipeCase{"NoDriverFileStopsWithTheGraphicsMessage",
                               {{kNumbers}},
                               Transcript("100", "50") + kGraphicsMessage,
                               1,
                               Program::kWithoutDriver},
                      PipeCase{"DriverFileInTheWorkingDirectoryIsUsed",
                               {{kNumbers + Cells(' ', 400) + "k"}},
                               Transcript("100", "50"),
                               0,
                               Program::kWithoutDriver,
                               true},
                      PipeCase{"InputUsedUpEndsWithBreak",
                               {{kNumbers + Cells(' ', 10)}},
                               Transcript("100", "50") + "^C\r\n",
                               255},
                      PipeCase{"InputUsedUpAtThePromptEndsWithBreak",
                               {{"100\n"}},
                               kPromptWavelength + "100\r\n" + kPromptDistance + "^C\r\n",
                               255},
                      PipeCase{"NoOpenCellStopsWith200InThePicture",
                               {{kNumbers + Cells('x', 400) + "k"}},
                               Transcript("100", "50") + "Runtime error 200 at 0005:0002.\r\n",
                               200},
                      PipeCase{"ZeroWavelengthStopsWith200AtTheFirstTerm",
                               {{"0\n50\n" + Cells(' ', 400) + "k"}},
                               Transcript("0", "50") + "Runtime error 200 at 0004:0007.\r\n",
                               200},
                      PipeCase{"HugeDistanceStopsWith205",
                               {{"100\n2e19\n" + Cells(' ', 400) + "k"}},
                               Transcript("100", "2e19") + "Runtime error 205 at 0004:0001.\r\n",
                               205},
                      PipeCase{"TinyWavelengthStopsWith205",
                               {{"1e-38\n50\n" + Cells(' ', 400) + "k"}},
                               Transcript("1e-38", "50") + "Runtime error 205 at 0004:0007.\r\n",
                               205}),
    [](const ::testing::TestParamInfo<PipeCase>& run) { return std::string(run.param.name); });

}  // namespace
