// The command line of diffraction-render.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tools/render/figure_options.h"

namespace tools::render {

enum class Action { kRender, kListPresets, kHelp, kVersion };
enum class Kernel { kFast, kReference };

struct Options {
  Action action = Action::kRender;
  // The numbers as typed: the prompts' number reader reads them later, so an
  // invalid one stops the run as at the prompt.
  std::string wavelength;
  std::string distance;
  std::string aperture_file;  // "-": standard input
  std::string preset;
  std::string png_file;
  int scale = 1;
  std::string field_file;  // "-": standard output
  Kernel kernel = Kernel::kFast;
  FigureOptions figure;  // --figure and its options
};

struct UsageError {
  std::string message;
};

inline constexpr int kLargestScale = 16;

// The arguments after the program name. Options take their value as the
// next argument or after '=' (--scale=2).
std::variant<Options, UsageError> ParseCommandLine(std::span<const std::string_view> arguments);

// The text of --help.
std::string_view UsageText();

}  // namespace tools::render
