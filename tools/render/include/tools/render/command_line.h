// The command line of diffraction-render: one table of its options, from
// which the reading, the range checks and the text of --help all come.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tools/render/figure_options.h"

namespace tools::render {

enum class Action { kRender, kListPresets, kKeys, kHelp, kVersion };
enum class Kernel { kFast, kReference };

struct Options {
  Action action = Action::kRender;
  // The numbers as typed: the prompts' number reader reads them later, so an
  // invalid one stops the run as at the prompt.
  std::string wavelength;
  std::string distance;
  std::string aperture_file;  // "-": standard input
  std::string preset;
  std::string png_file;  // "-": standard output
  int scale = 1;
  std::string field_file;  // "-": standard output
  Kernel kernel = Kernel::kFast;
  FigureOptions figure;  // --figure and its options
};

// Whether the run's data goes to standard output ("-"), so that every
// report must go to standard error.
bool WritesStandardOutput(const Options& options);

struct UsageError {
  std::string message;
};

inline constexpr int kLargestScale = 16;

// The arguments after the program name. Options take their value as the
// next argument or after '=' (--scale=2); the last of a repeated option
// counts, so a wrapper's defaults can be overridden.
std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> arguments);

// The text of --help, made from the table.
std::string_view UsageText();

// Every option's name, in the table's order (for completions and tests).
std::vector<std::string_view> OptionNames();

}  // namespace tools::render
