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

#include "test_support/child_process.h"
#include "test_support/files.h"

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
