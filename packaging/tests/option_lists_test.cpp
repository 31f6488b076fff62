// The renderer's options as its man page and its shell completions list
// them: the same set as its --help, so that none of them drifts when an
// option is added, renamed or dropped.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <string>

#include "test_support/child_process.h"
#include "test_support/files.h"

namespace {

namespace fs = std::filesystem;

const fs::path kPackaging = fs::path(DIFFRACTION_SOURCE_DIR) / "packaging";

// Every distinct match of the pattern's first group.
std::set<std::string> Matches(const std::string& text, const std::string& pattern) {
  std::set<std::string> found;
  const std::regex expression(pattern);
  for (auto it = std::sregex_iterator(text.begin(), text.end(), expression);
       it != std::sregex_iterator(); ++it) {
    found.insert((*it)[1].str());
  }
  return found;
}

std::set<std::string> HelpOptions() {
  const auto help = test_support::RunToEnd(DIFFRACTION_RENDER_PROGRAM, {"--help"});
  EXPECT_EQ(help.exit_status, 0);
  return Matches(help.output, R"((--[a-z][a-z-]*))");
}

TEST(OptionLists, TheManPageAndEveryCompletionListTheHelpsOptions) {
  const std::set<std::string> help = HelpOptions();
  ASSERT_TRUE(help.contains("--wavelength") && help.contains("--figure"));

  std::string page = test_support::ReadFile(kPackaging / "man" / "diffraction-render.1.in");
  page = std::regex_replace(page, std::regex(R"(\\-)"), "-");
  // The options the page describes: each an entry of its own (.TP, then .B
  // or .BI or .BR with the option first).
  const std::set<std::string> described = Matches(page, R"(\.TP\n\.B[IR]? (--[a-z][a-z-]*))");

  struct Listing {
    const char* name;
    std::set<std::string> options;
  };
  const Listing listings[] = {
      {"man page", described},
      {"bash",
       Matches(test_support::ReadFile(kPackaging / "completions" / "diffraction-render.bash"),
               R"((--[a-z][a-z-]*))")},
      {"zsh", Matches(test_support::ReadFile(kPackaging / "completions" / "_diffraction-render"),
                      R"('(--[a-z][a-z-]*)\[)")},
      {"fish",
       Matches(test_support::ReadFile(kPackaging / "completions" / "diffraction-render.fish"),
               R"(-l ([a-z][a-z-]*))")},
  };
  for (const Listing& listing : listings) {
    SCOPED_TRACE(listing.name);
    std::set<std::string> options;
    for (const std::string& option : listing.options) {
      options.insert(option.starts_with("--") ? option : "--" + option);
    }
    for (const std::string& option : help) EXPECT_TRUE(options.contains(option)) << option;
    for (const std::string& option : options) EXPECT_TRUE(help.contains(option)) << option;
  }
}

// bash completes an option's name and a preset's from the renderer itself.
TEST(OptionLists, BashCompletesOptionsAndPresets) {
  TEST_SUPPORT_NEED_PROGRAMS({"bash"});
  struct Case {
    std::string words;  // the command line so far; the last word is completed
    std::string expected;
  };
  const Case cases[] = {
      {"diffraction-render --wave", "--wavelength"},
      {"diffraction-render --preset double", "double-slit"},
      {"diffraction-render --colormap vir", "viridis"},
      {"diffraction-render --model int", "intensity"},
  };
  const fs::path program_directory = fs::path(DIFFRACTION_RENDER_PROGRAM).parent_path();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const std::string script =
        "source '" + (kPackaging / "completions" / "diffraction-render.bash").string() +
        "'\nCOMP_WORDS=(" + c.words + ")\nCOMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n" +
        "_diffraction_render\nprintf '%s\\n' \"${COMPREPLY[@]}\"\n";
    test_support::ChildOptions options;
    options.program = *test_support::FindProgram("bash");
    options.arguments = {"-c", script};
    options.environment = {"PATH=" + program_directory.string() + ":/usr/bin:/bin"};
    options.passed_through = {};
    const auto completed = test_support::RunChild(options);
    EXPECT_EQ(completed.output, c.expected + "\n") << completed.errors;
  }
}

// zsh and fish read their completions without a syntax error.
TEST(OptionLists, ZshAndFishReadTheirCompletions) {
  TEST_SUPPORT_NEED_PROGRAMS({"zsh", "fish"});
  const auto zsh =
      test_support::RunToEnd(*test_support::FindProgram("zsh"),
                             {"-n", (kPackaging / "completions" / "_diffraction-render").string()});
  EXPECT_EQ(zsh.exit_status, 0) << zsh.errors;
  const auto fish = test_support::RunToEnd(
      *test_support::FindProgram("fish"),
      {"--no-execute", (kPackaging / "completions" / "diffraction-render.fish").string()});
  EXPECT_EQ(fish.exit_status, 0) << fish.errors;
}

}  // namespace
