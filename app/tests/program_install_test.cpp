// The installed programs: installed under a prefix given only at install time,
// the tree then moved elsewhere, each program still finds its driver file
// beside itself, from any working directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support/child_process.h"
#include "test_support/files.h"

namespace {

namespace fs = std::filesystem;
using test_support::ChildOptions;
using test_support::RunChild;

const std::string kGraphicsMessage = "BGI Error: Graphics not initialized (use InitGraph)";

// `cmake --install` of the build's default component: everything the project
// installs, while the build's own install_manifest.txt, the record of the
// user's real install, is left alone.
void Install(const fs::path& prefix) {
  ChildOptions options;
  options.program = DIFFRACTION_CMAKE_COMMAND;
  options.arguments = {"--install", DIFFRACTION_BUILD_DIR, "--prefix", prefix.string()};
  options.arguments.insert(options.arguments.end(), {"--component", "Unspecified"});
  const auto result = RunChild(options);
  ASSERT_EQ(result.exit_status, 0) << result.output << result.errors;
}

test_support::ChildResult Render(const fs::path& tree, const std::string& working_directory) {
  ChildOptions options;
  options.program = (tree / "bin" / "diffraction-render").string();
  options.arguments = {"--wavelength", "3", "--distance", "25", "--preset", "double-slit"};
  options.working_directory = working_directory;
  return RunChild(options);
}

TEST(InstalledPrograms, FindTheirDriverAfterTheTreeIsMoved) {
  test_support::TempDirectory scratch;
  const fs::path installed = scratch.path() / "installed";
  Install(installed);
  const fs::path moved = scratch.path() / "moved" / "elsewhere";
  fs::create_directories(moved.parent_path());
  fs::rename(installed, moved);
  // No driver file in the working directory, and none left at the prefix.
  const std::string elsewhere = test_support::MakeTempDirectory();

  const auto rendered = Render(moved, elsewhere);
  EXPECT_EQ(rendered.exit_status, 0) << rendered.output << rendered.errors;
  EXPECT_EQ(rendered.output.find(kGraphicsMessage), std::string::npos) << rendered.output;

  // A figure is drawn by the figures' program, found beside the renderer.
  ChildOptions figure;
  figure.program = (moved / "bin" / "diffraction-render").string();
  figure.arguments = {"--wavelength", "3",           "--distance", "25",
                      "--preset",     "double-slit", "--figure",   elsewhere + "/f.svg"};
  figure.working_directory = elsewhere;
  const auto drawn = RunChild(figure);
  EXPECT_EQ(drawn.exit_status, 0) << drawn.output << drawn.errors;
  EXPECT_TRUE(fs::is_regular_file(elsewhere + "/f.svg"));

  ChildOptions interactive;
  interactive.program = (moved / "bin" / "diffraction").string();
  interactive.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  interactive.working_directory = elsewhere;
  interactive.input = {{"100\n50\n" + std::string(400, ' ') + "k"}};
  const auto run = RunChild(interactive);
  EXPECT_EQ(run.exit_status, 0) << run.output << run.errors;
  EXPECT_EQ(run.output.find(kGraphicsMessage), std::string::npos) << run.output;

  // The file beside the program is the one read: spoilt, it stops the start.
  test_support::WriteFile(moved / "share" / "diffraction" / "EGAVGA.BGI", "not a driver");
  const auto spoilt = Render(moved, elsewhere);
  EXPECT_EQ(spoilt.exit_status, 1) << spoilt.output << spoilt.errors;
  EXPECT_NE(spoilt.output.find(kGraphicsMessage), std::string::npos) << spoilt.output;
}

// What an install gives a user beyond the programs: the files a packager and
// a reader of the tree look for.
TEST(InstalledPrograms, TheTreeHoldsTheLicence) {
  test_support::TempDirectory scratch;
  Install(scratch.path());
  const fs::path licence = scratch.path() / "share" / "doc" / "diffraction" / "LICENSE";
  ASSERT_TRUE(fs::is_regular_file(licence));
  EXPECT_NE(test_support::ReadFile(licence).find("MIT License"), std::string::npos);
}

}  // namespace
