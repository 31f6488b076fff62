// The figure's files as a user gets them: the PDF through pdftoppm, no figure
// and nothing left behind from a run that stops, the file replaced only when
// written, and the README's gallery commands making its pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "figure_reading.h"
#include "test_support/barrier_files.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/rgb_image.h"
#include "tools/figure/figure.h"

namespace tools::figure {
namespace {

// Each case renders a PDF, turns it into a PNG with pdftoppm and holds the page's size against a
// layout planned here. A case's shape must describe the same figure as its options, or two
// different figures are compared.
TEST(PdfFigure, PdftoppmRendersItAtTheLayoutsSize) {
  TEST_SUPPORT_NEED_PROGRAMS({"pdftoppm"});
  const test_support::TempDirectory scratch;
  const fs::path& dir = scratch.path();
  struct Case {
    std::vector<std::string> options;
    figure::Shape shape;
    // The square every case is given by --preset, then the preset it is compared with.
    std::vector<RunOf> runs;
  };
  const std::vector<Case> cases = {
      {{"--profile", "column=20"}, {.kind = figure::Kind::kSingle, .profile = true}, {{"square"}}},
      {{"--compare", "pinhole"},
       {.kind = figure::Kind::kCompare, .runs = 2},
       {{"square"}, {"pinhole"}}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {
        "--wavelength", "3",      "--distance", "25",
        "--preset",     "square", "--figure",   (dir / "figure.pdf").string()};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const auto run = Render(arguments);
    // Both cases write the same figure.pdf and page.png, so a failed command has to end the test:
    // going on could measure the page the case before left.
    ASSERT_EQ(run.exit_status, 0) << run.errors;
    EXPECT_EQ(test_support::ReadFile(dir / "figure.pdf").substr(0, 5), "%PDF-");
    test_support::ChildOptions pdftoppm;
    pdftoppm.program = *test_support::FindProgram("pdftoppm");
    // With -singlefile pdftoppm adds no page number and appends the extension itself, so the name
    // "page" becomes page.png.
    pdftoppm.arguments = {
        "-r", "72", "-png", "-singlefile", (dir / "figure.pdf").string(), (dir / "page").string()};
    ASSERT_EQ(test_support::RunChild(pdftoppm).exit_status, 0);
    const auto page = test_support::ReadPng(dir / "page.png");
    ASSERT_TRUE(page.has_value());
    figure::Shape shape = c.shape;
    shape.format = figure::Format::kPdf;
    // The profile line is passed for both cases, though only the first shape sets .profile; its
    // index 20 has to match column=20 above.
    shape = WithRuns(shape, c.runs,
                     figure::Profile{.line = figure::Profile::Line::kColumn, .index = 20});
    const figure::Layout layout = figure::PlanLayout(shape);
    // One point a pixel at 72 dpi.
    EXPECT_NEAR(page->width, layout.width, 1);
    EXPECT_NEAR(page->height, layout.height, 1);
    // The map is drawn: its middle is not the white of the page.
    const figure::Box& map = layout.maps[0];
    // Halfway across the map but only 20 points below its top edge. Layout units serve as pixels
    // unscaled because of the 72 dpi.
    const platform::Rgb middle =
        page->At(static_cast<int>(map.x + map.width / 2), static_cast<int>(map.y + 20));
    EXPECT_FALSE(middle.r == 255 && middle.g == 255 && middle.b == 255);
  }
}

// A run that stops writes no figure, leaves no temporary file and keeps the
// file that was there.
TEST(FigureStops, NoFigureAndNothingLeftBehind) {
  struct Case {
    std::vector<std::string> arguments;
    int exit_status;
  };
  // A sweep or comparison with one bad member stops with the status that member gives alone:
  // distance=1e19:3e19:1e19 passes through 2e19, which gives 205 by itself, and comparing with
  // closed gives 200 as closed does.
  const std::vector<Case> cases = {
      {{"--wavelength", "0", "--distance", "25", "--preset", "ring"}, 200},
      {{"--wavelength", "3", "--distance", "25", "--preset", "closed"}, 200},
      {{"--wavelength", "3", "--distance", "2e19", "--preset", "ring"}, 205},
      {{"--wavelength", "3x", "--distance", "25", "--preset", "ring"}, 106},
      {{"--wavelength", "3", "--distance", "25", "--preset", "ring", "--compare", "closed"}, 200},
      {{"--distance", "25", "--preset", "ring", "--sweep", "wavelength=0:1:0.5"}, 200},
      {{"--wavelength", "3", "--sweep", "distance=1e19:3e19:1e19", "--preset", "ring"}, 205},
      {{"--wavelength", "1e39", "--distance", "25", "--sweep", "presets"}, 106},
      {{"--wavelength", "3", "--distance", "25", "--preset", "ring", "--compare",
        "no-such-barrier.txt"},
       2},
  };
  for (const Case& c : cases) {
    for (const char* name : {"figure.png", "figure.svg"}) {
      // A fresh directory for each run, so that the count below starts from the one file written
      // here.
      const test_support::TempDirectory scratch;
      const fs::path figure = scratch.path() / name;
      test_support::WriteFile(figure, "the user's own file");
      std::vector<std::string> arguments = c.arguments;
      arguments.insert(arguments.end(), {"--figure", figure.string()});
      const auto run = Render(arguments);
      EXPECT_EQ(run.exit_status, c.exit_status) << arguments[1] << " " << run.errors;
      EXPECT_EQ(test_support::ReadFile(figure), "the user's own file");
      // The user's file is the one entry expected; a second would be something the stopped run
      // left.
      int entries = 0;
      for ([[maybe_unused]] const auto& entry : fs::directory_iterator(scratch.path())) ++entries;
      EXPECT_EQ(entries, 1) << "left behind beside " << name;
    }
  }
}

TEST(FigureOutput, ReplacesTheFileOnlyWhenWritten) {
  const test_support::TempDirectory scratch;
  const fs::path figure = scratch.path() / "figure.svg";
  test_support::WriteFile(figure, "old");
  const auto run = Render(
      {"--wavelength", "3", "--distance", "25", "--preset", "ring", "--figure", figure.string()});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  EXPECT_EQ(test_support::ReadFile(figure).substr(0, 5), "<?xml");
  // Into a folder that is not there: a usage error before anything is computed.
  const auto missing = Render({"--wavelength", "3", "--distance", "25", "--preset", "ring",
                               "--figure", (scratch.path() / "no" / "f.png").string()});
  EXPECT_EQ(missing.exit_status, 2);
  // Status 2 also answers a barrier file that is not there, so the message is what ties this
  // failure to the output path.
  EXPECT_NE(missing.errors.find("cannot write "), std::string::npos) << missing.errors;
}

// The README's gallery commands: each "build/diffraction-render ... --figure
// docs/NAME.png" with its continuation lines, and NAME.
std::vector<std::pair<std::vector<std::string>, std::string>> GalleryCommands(
    const std::string& readme) {
  std::vector<std::pair<std::vector<std::string>, std::string>> commands;
  std::istringstream lines(readme);
  std::string line;
  while (std::getline(lines, line)) {
    // Only lines indented by exactly four spaces count, as in a Markdown code block; a command set
    // out otherwise is passed over.
    if (!line.starts_with("    build/diffraction-render ")) continue;
    std::string command = line;
    // The next line is read only after a backslash has been seen, so the line following a finished
    // command is not swallowed. A space after the backslash would end the command early.
    while (!command.empty() && command.back() == '\\' && std::getline(lines, line)) {
      command.pop_back();
      command += line;
    }
    // Words are split at white space alone, without a shell's quoting: a quoted argument
    // containing a space would come out as two.
    std::istringstream words(command);
    std::vector<std::string> arguments;
    std::string word;
    words >> word;  // the program
    std::string figure;
    while (words >> word) {
      // The last stored argument is still the word before this one, so this picks out the value
      // that follows --figure.
      if (!arguments.empty() && arguments.back() == "--figure") figure = word;
      arguments.push_back(word);
    }
    if (figure.starts_with("docs/figure-")) commands.emplace_back(arguments, figure);
  }
  return commands;
}

TEST(Gallery, TheReadmesCommandsMakeItsPictures) {
  const std::string readme = test_support::ReadFile(DIFFRACTION_SOURCE_DIR "/README.md");
  const auto commands = GalleryCommands(readme);
  // Without a minimum, a README whose commands are no longer recognised would give an empty list
  // and pass with nothing compared.
  ASSERT_GE(commands.size(), 4U);
  const test_support::TempDirectory scratch;
  // Taken by copy, as the arguments are changed below while the list is const.
  for (auto [arguments, figure] : commands) {
    EXPECT_NE(readme.find("](" + figure + ")"), std::string::npos) << figure << " is not shown";
    const fs::path made = scratch.path() / fs::path(figure).filename();
    // Sends the output to the scratch directory, so the run does not overwrite the picture it is
    // about to be compared with.
    std::replace(arguments.begin(), arguments.end(), figure, made.string());
    const auto run = Render(arguments);
    ASSERT_EQ(run.exit_status, 0) << figure << ": " << run.errors;
    const auto expected = test_support::ReadPng(fs::path(DIFFRACTION_SOURCE_DIR) / figure);
    const auto actual = test_support::ReadPng(made);
    ASSERT_TRUE(expected && actual) << figure;
    // Equal sizes are required before the loop, which indexes both pixel arrays by the length of
    // one.
    ASSERT_EQ(actual->width, expected->width) << figure;
    ASSERT_EQ(actual->height, expected->height) << figure;
    // The same picture; the text may be set a hair differently by another
    // version of the font libraries.
    std::size_t differing = 0;
    for (std::size_t k = 0; k < actual->pixels.size(); ++k) {
      differing += !(actual->pixels[k] == expected->pixels[k]);
    }
    // Fewer than one pixel in 50 may differ, by any amount: of 1,000,000 pixels, 19,999 pass and
    // 20,000 fail.
    EXPECT_LT(differing, actual->pixels.size() / 50) << figure << ": " << differing << " pixels";
  }
}

}  // namespace
}  // namespace tools::figure
