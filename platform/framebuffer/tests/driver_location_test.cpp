// Where an installed program takes its driver file from: beside itself when
// a readable regular file is there, else the configured DriverPath.
#include "platform/framebuffer/driver_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "test_support/files.h"

namespace {

namespace fs = std::filesystem;

// What stands under the driver file's name in the directory beside the program.
enum class Beside { kNothing, kDriverFile, kDirectory, kPipe };

// from_program is the path from the program's directory to the one searched, and an empty one
// means no search. takes_beside says whether that directory or the configured path must be chosen.
struct LocationCase {
  const char* name;
  Beside beside;
  const char* from_program;
  bool takes_beside;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const LocationCase& c, std::ostream* out) {
  *out << c.name;
}

class DriverLocation : public ::testing::TestWithParam<LocationCase> {};

TEST_P(DriverLocation, TakesTheDirectoryBesideTheProgramOnlyWhenItHoldsTheFile) {
  const LocationCase& c = GetParam();
  test_support::TempDirectory tree;
  const fs::path bin = tree.path() / "bin";
  const fs::path share = tree.path() / "share" / "diffraction";
  fs::create_directories(bin);
  // The directory exists in every case, so only what it holds under the file's name can decide.
  fs::create_directories(share);
  const fs::path file = share / "EGAVGA.BGI";
  switch (c.beside) {
    case Beside::kNothing:
      break;
    case Beside::kDriverFile:
      test_support::WriteFile(file, "any bytes: validity is the loader's matter");
      break;
    case Beside::kDirectory:
      fs::create_directory(file);
      break;
    case Beside::kPipe:
      // A pipe that no one writes: opening it must not wait.
      ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
      break;
  }
  // The comparison is of text, so a directory reached as bin/../share/diffraction must come back
  // with the ".." resolved, as share/diffraction under the tree.
  const std::string chosen =
      platform::ChooseDriverPath(bin.string(), c.from_program, "/configured/bgi");
  EXPECT_EQ(chosen, c.takes_beside ? share.string() : "/configured/bgi");
}

// The last case has a good file in place but an empty relative path, so the configured path must
// still win. Names become part of the test names, so they must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DriverLocation,
    ::testing::Values(
        LocationCase{"FileBeside", Beside::kDriverFile, "../share/diffraction", true},
        LocationCase{"NothingBeside", Beside::kNothing, "../share/diffraction", false},
        LocationCase{"DirectoryOfThatName", Beside::kDirectory, "../share/diffraction", false},
        LocationCase{"PipeOfThatName", Beside::kPipe, "../share/diffraction", false},
        LocationCase{"BuildTreeProgramLooksNowhereBeside", Beside::kDriverFile, "", false}),
    [](const ::testing::TestParamInfo<LocationCase>& run) { return std::string(run.param.name); });

// With no program directory, "../share/diffraction" would be taken from wherever the process
// happens to run, so it must not be used.
TEST(DriverLocation, WithoutAProgramDirectoryTheConfiguredPathStands) {
  EXPECT_EQ(platform::ChooseDriverPath("", "../share/diffraction", "/configured/bgi"),
            "/configured/bgi");
}

}  // namespace
