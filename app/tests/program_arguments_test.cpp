// The program's arguments: none starts a run, --help and --version print and
// end without one, anything else is a usage error that starts nothing.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "diffraction/version.h"
#include "program_texts.h"
#include "test_support/child_process.h"

namespace {

using test_support::ChildOptions;
using test_support::RunChild;

struct ArgumentsCase {
  const char* name;
  std::vector<std::string> arguments;
  int status;
  std::string output_starts;  // standard output's beginning; empty: nothing at all
  std::string error_part;     // in standard error; empty: nothing at all
};

const ArgumentsCase kCases[] = {
    {"help", {"--help"}, 0, "Usage: diffraction [--help | --version]\n", ""},
    {"version", {"--version"}, 0, std::string("diffraction ") + diffraction::kVersion + "\n", ""},
    {"unknown option", {"--bogus"}, 2, "", "diffraction: unknown argument '--bogus'"},
    {"a file name", {"session.txt"}, 2, "", "unknown argument 'session.txt'"},
    {"help with more", {"--help", "--version"}, 2, "", "unknown argument '--version'"},
    {"an empty argument", {""}, 2, "", "unknown argument ''"},
};

TEST(ProgramArguments, HelpAndVersionPrintAndEveryOtherArgumentIsAUsageError) {
  for (const ArgumentsCase& c : kCases) {
    SCOPED_TRACE(c.name);
    ChildOptions options;
    options.program = DIFFRACTION_PROGRAM;
    options.arguments = c.arguments;
    // A run would print the first prompt and end at the input's end (255).
    options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
    options.input = {{"100\n50\n"}};
    const auto result = RunChild(options);
    EXPECT_EQ(result.exit_status, c.status) << result.output << result.errors;
    EXPECT_EQ(result.output.find(app::test_texts::kPromptWavelength), std::string::npos);
    if (c.output_starts.empty()) {
      EXPECT_EQ(result.output, "");
    } else {
      EXPECT_EQ(result.output.substr(0, c.output_starts.size()), c.output_starts);
    }
    if (c.error_part.empty()) {
      EXPECT_EQ(result.errors, "");
    } else {
      EXPECT_NE(result.errors.find(c.error_part), std::string::npos) << result.errors;
      EXPECT_EQ(result.errors.find('\n'), result.errors.size() - 1)
          << "one line: " << result.errors;
    }
  }
}

// The text asked for that cannot be written is a failure, said on standard
// error, not an end with 0 and nothing printed.
TEST(ProgramArguments, HelpToAClosedStandardOutputFails) {
  for (const char* argument : {"--help", "--version"}) {
    SCOPED_TRACE(argument);
    test_support::ChildCommand command;
    command.program = DIFFRACTION_PROGRAM;
    command.arguments = {argument};
    int errors[2];
    ASSERT_EQ(pipe(errors), 0);
    const pid_t pid = test_support::StartWithDescriptors(command, -1, -1, errors[1]);
    close(errors[1]);
    ASSERT_GT(pid, 0);
    std::string said;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(errors[0], buffer, sizeof buffer)) > 0) {
      said.append(buffer, static_cast<std::size_t>(n));
    }
    close(errors[0]);
    EXPECT_EQ(test_support::WaitForExit(pid, std::chrono::seconds(60)), 2);
    EXPECT_NE(said.find("diffraction: standard output cannot be written"), std::string::npos)
        << said;
  }
}

}  // namespace
