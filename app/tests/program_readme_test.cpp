// The run-time reports the README cites are the ones the program writes: each
// way to a stop that the README's table names is run, and its report must
// stand in the table's row for its exit status; every report cited anywhere in
// the README must come out of one of these runs.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/frame_and_labels.h"
#include "platform/framebuffer/framebuffer.h"
#include "platform/terminal/terminal_picture.h"
#include "platform/terminal/terminal_query.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/palette.h"

namespace {

struct CitedStop {
  const char* name;
  std::string input;
};

std::string OpenCells(char key) {
  return std::string(400, key) + "k";
}

const std::regex kReport(R"(Runtime error (\d{3}) at\s+([0-9A-F]{4}:[0-9A-F]{4})\.)");

std::string Normalised(const std::smatch& report) {
  return "Runtime error " + report[1].str() + " at " + report[2].str() + ".";
}

// The README's row of the table of ways a run ends for that exit status.
std::string TableRow(const std::string& readme, int status) {
  std::istringstream lines(readme);
  const std::string start = "| " + std::to_string(status) + " |";
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(start) && line.find("Runtime error") != std::string::npos) return line;
  }
  return {};
}

TEST(Readme, CitesTheReportsTheProgramWrites) {
  const std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  ASSERT_FALSE(readme.empty());

  const std::vector<CitedStop> stops = {
      {"wavelength 12abc", "12abc\n"},
      {"wavelength 1,5", "1,5\n"},
      {"wavelength 1e39", "1e39\n"},
      {"distance 1e39", "100\n1e39\n"},
      {"wavelength 0, open cells", "0\n50\n" + OpenCells(' ')},
      {"no open cell", "100\n50\n" + OpenCells('#')},
      {"distance 2e19", "100\n2e19\n" + OpenCells(' ')},
      {"wavelength 1e-38", "1e-38\n50\n" + OpenCells(' ')},
  };
  std::set<std::string> written;
  for (const CitedStop& stop : stops) {
    test_support::ChildOptions options;
    options.program = DIFFRACTION_PROGRAM;
    options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    options.working_directory = test_support::MakeTempDirectory();
    options.input = {{stop.input}};
    const auto result = test_support::RunChild(options);
    std::smatch report;
    ASSERT_TRUE(std::regex_search(result.output, report, kReport))
        << stop.name << ": " << result.output;
    written.insert(Normalised(report));
    EXPECT_NE(TableRow(readme, result.exit_status).find(Normalised(report)), std::string::npos)
        << stop.name << " writes " << Normalised(report) << ", missing from the README's row for "
        << result.exit_status;
  }

  for (auto it = std::sregex_iterator(readme.begin(), readme.end(), kReport);
       it != std::sregex_iterator(); ++it) {
    EXPECT_TRUE(written.contains(Normalised(*it)))
        << "the README cites " << Normalised(*it) << ", which none of its stops writes";
  }
}

// The terminal sizes the README gives are the ones the code needs: the
// half-block picture of the drawn area pixel for pixel, and the 640 x 480
// image at 1:1 on cells of the size it names.
TEST(Readme, TheTerminalSizesItGivesAreTheOnesThePicturesNeed) {
  const std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  // The README's lines wrap anywhere: read it as one line.
  std::string text = std::regex_replace(readme, std::regex(R"(\s+)"), " ");

  std::smatch blocks;
  ASSERT_TRUE(std::regex_search(
      text, blocks,
      std::regex(
          R"(A terminal of at least (\d+) columns and (\d+) rows shows the picture pixel for pixel)")));
  const int columns = std::stoi(blocks[1]);
  const int rows = std::stoi(blocks[2]);
  const platform::Framebuffer screen(640, 480);
  const auto pixel_for_pixel = [&](int c, int r) {
    platform::terminal::Picture picture(platform::terminal::ColourMode::kTrueColour,
                                        app::kDrawnWidth, app::kDrawnHeight);
    (void)picture.Frame(screen, test_support::kStandardPalette, c, r, true);
    return picture.layout().width == app::kDrawnWidth &&
           picture.layout().height == app::kDrawnHeight;
  };
  EXPECT_TRUE(pixel_for_pixel(columns, rows)) << columns << " x " << rows;
  EXPECT_FALSE(pixel_for_pixel(columns - 1, rows)) << "fewer columns would do";
  EXPECT_FALSE(pixel_for_pixel(columns, rows - 1)) << "fewer rows would do";

  std::smatch image;
  ASSERT_TRUE(std::regex_search(
      text, image,
      std::regex(
          R"(with cells of (\d+) × (\d+) pixels \([^)]*\) at least (\d+) columns and (\d+) rows)")));
  const int cell_width = std::stoi(image[1]);
  const int cell_height = std::stoi(image[2]);
  const int image_columns = std::stoi(image[3]);
  const int image_rows = std::stoi(image[4]);
  const auto scale = [&](int c, int r) {
    return platform::terminal::FitScale(640, 480, c, r, {cell_width, cell_height}, {});
  };
  EXPECT_EQ(scale(image_columns, image_rows), 1);
  EXPECT_EQ(scale(image_columns - 1, image_rows), 0);
  EXPECT_EQ(scale(image_columns, image_rows - 1), 0);
}

// The README's example of an Escape replayed before punctuation reads the
// number it says: the Escape and the character are one Alt key, which types
// nothing at the prompt.
TEST(Readme, TheReplayedEscapeBeforePunctuationIsOneAltKey) {
  const std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  const std::string text = std::regex_replace(readme, std::regex(R"(\s+)"), " ");
  std::smatch example;
  ASSERT_TRUE(std::regex_search(
      text, example,
      std::regex(R"(`printf '([^']*)' \| build/diffraction` reads the wavelength (\d+))")));
  // printf's escapes in the example: \033 and \n.
  const std::string input =
      std::regex_replace(std::regex_replace(example[1].str(), std::regex(R"(\\033)"), "\x1b"),
                         std::regex(R"(\\n)"), "\n");
  ASSERT_NE(input.find('\x1b'), std::string::npos);
  // The terminal display only, and no terminal: the run ends after the prompts.
  test_support::ChildOptions options;
  options.program = DIFFRACTION_PROGRAM;
  options.environment = {"DIFFRACTION_DISPLAY=terminal"};
  options.input = {{input}};
  const test_support::ChildResult run = test_support::RunChild(options);
  // The prompt's echo of the line as the program read it.
  EXPECT_NE(run.output.find("\r\n" + example[2].str() + " "), std::string::npos) << run.output;
}

// The keys the README gives for closing the kept picture's window are the
// ones that close it (the window tests hold the same list against the code):
// every closing key, the keypad's Enter and upper case and Ctrl and Alt
// among them.
TEST(Readme, ListsEveryKeyThatClosesTheKeptPicture) {
  std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  for (char& c : readme) {
    if (c == '\n') c = ' ';
  }
  const std::size_t start = readme.find("until you close it:");
  ASSERT_NE(start, std::string::npos);
  const std::string list = readme.substr(start, readme.find("in that window", start) - start);
  for (const char* key : {"close button", "Escape", "Enter", "keypad's Enter", "Q or K",
                          "either case", "Ctrl", "Alt"}) {
    EXPECT_NE(list.find(key), std::string::npos) << "not listed: " << key << "\nin: " << list;
  }
}

// With a window open, input used up does not end the run (the run typed
// into a window after its numbers, in the window tests, waits for its
// keys): the README does not give it as a way the run ends and is kept.
TEST(Readme, DoesNotKeepARunEndedByUsedUpInput) {
  std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  for (char& c : readme) {
    if (c == '\n') c = ' ';
  }
  const std::size_t start = readme.find("When the run ends, by `k` or by a stop");
  ASSERT_NE(start, std::string::npos);
  const std::string stops = readme.substr(start, readme.find(')', start) - start);
  EXPECT_EQ(stops.find("used up"), std::string::npos) << stops;
  EXPECT_NE(readme.find("While a window is open, input used up does not end the run"),
            std::string::npos);
}

}  // namespace
