// Where diffraction-render's barriers and numbers come from: a preset or a
// barrier file (standard input for "-"), and the numbers as typed.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/real6/real6.h"
#include "platform/stop/stop.h"
#include "state/program_state.h"
#include "tools/render/command_line.h"
#include "tools/render/figure_options.h"

namespace tools::render {

// A barrier, or the message that says why there is none.
using LoadedAperture = std::variant<state::ApertureGrid, std::string>;

// The barrier of a preset or a file; a message when there is none.
LoadedAperture LoadAperture(const std::string& preset_name, const std::string& file_name);
LoadedAperture LoadAperture(const Options& options);

// The two numbers as the prompts would have read them.
struct Numbers {
  platform::Real6 wavelength;
  platform::Real6 distance;
};

// Read in the order of the prompts; an invalid one stops as at its prompt.
std::variant<Numbers, platform::RunError> ReadNumbers(const Options& options);

// What a figure calls a barrier: the preset's name, or the file's name
// without its directory, shown as UTF-8.
std::string ApertureName(const std::string& preset_name, const std::string& file_name);

// The bytes as UTF-8 text: each byte that is not part of a valid sequence
// becomes the replacement character U+FFFD.
std::string ShownAsUtf8(std::string_view bytes);

// --compare names a preset, or else a barrier file.
std::string ComparePreset(const FigureOptions& figure);

}  // namespace tools::render
