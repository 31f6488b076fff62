// A barrier file's name is bytes, and a figure's text is UTF-8: what is not
// valid UTF-8 is shown with replacement characters, and the figure is drawn.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "tools/render/aperture_source.h"

namespace tools::render {
namespace {

namespace fs = std::filesystem;

const std::string kReplacement = "\xEF\xBF\xBD";

TEST(ApertureName, ShowsEveryByteOutsideValidUtf8AsAReplacementCharacter) {
  struct Case {
    std::string file_name;
    std::string shown;
  };
  const std::vector<Case> cases = {
      {"dir/slit.txt", "slit.txt"},
      {"sz\xC5\x82."
       "txt",
       "sz\xC5\x82."
       "txt"},                                                           // ł
      {"\xE2\x82\xAC\xF0\x9F\x98\x80", "\xE2\x82\xAC\xF0\x9F\x98\x80"},  // € and a four-byte one
      {"b\xFF\xFE.txt", "b" + kReplacement + kReplacement + ".txt"},
      {"cut\xC5", "cut" + kReplacement},  // a sequence cut short
      {"\xC5"
       "a",
       kReplacement + "a"},                                          // a follower missing
      {"\xC0\xAF", kReplacement + kReplacement},                     // overlong '/'
      {"\xE0\x80\xAF", kReplacement + kReplacement + kReplacement},  // overlong, 3 bytes
      {"\xED\xA0\x80", kReplacement + kReplacement + kReplacement},  // a surrogate
      {"\xF4\x90\x80\x80",
       kReplacement + kReplacement + kReplacement + kReplacement},  // > U+10FFFF
      {"\x80", kReplacement},                                       // a lone follower
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ApertureName("", c.file_name), c.shown) << c.file_name;
  }
  EXPECT_EQ(ApertureName("double-slit", "ignored"), "double-slit");
  EXPECT_EQ(ApertureName("", "-"), "standard input");
}

// Such a name in a figure, a compared figure and a sheet: each is drawn.
TEST(ApertureName, NotInUtf8DrawsTheFigure) {
  const test_support::TempDirectory scratch;
  const fs::path barrier = scratch.path() / "b\xFF\xFE.txt";
  std::string text;
  for (int row = 0; row < 20; ++row) text += "#########..#########\n";
  test_support::WriteFile(barrier, text);
  const std::vector<std::vector<std::string>> runs = {
      {"--distance", "30", "--aperture", barrier.string(), "--figure", "@/a.svg"},
      {"--distance", "30", "--preset", "single-slit", "--compare", barrier.string(), "--figure",
       "@/b.png"},
      {"--sweep", "distance=20:30:5", "--aperture", barrier.string(), "--figure", "@/c.pdf"},
  };
  for (std::vector<std::string> arguments : runs) {
    for (std::string& argument : arguments) {
      if (argument.starts_with("@")) argument = scratch.path().string() + argument.substr(1);
    }
    arguments.insert(arguments.begin(), {"--wavelength", "5"});
    const auto result = test_support::RunToEnd(DIFFRACTION_RENDER_PROGRAM, arguments);
    EXPECT_EQ(result.exit_status, 0) << result.errors;
    EXPECT_TRUE(fs::is_regular_file(arguments.back())) << arguments.back();
  }
}

}  // namespace
}  // namespace tools::render
