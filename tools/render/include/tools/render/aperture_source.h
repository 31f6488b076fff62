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

namespace tools::render {

// A barrier as the command line named it, resolved once: its cells, what
// a figure calls it, and the file it was read from.
struct NamedAperture {
  state::ApertureGrid aperture;
  std::string name;  // the preset's name, the file's without its directory, "standard input"
  std::string file;  // the file read ("-" standard input); empty for a preset
};

// A barrier, or the message that says why there is none.
using LoadedAperture = std::variant<NamedAperture, std::string>;

// The barrier of a preset (when `preset_name` is not empty) or of a file.
LoadedAperture LoadAperture(const std::string& preset_name, const std::string& file_name);
// --aperture or --preset.
LoadedAperture LoadAperture(const Options& options);
// --compare's: a preset's name, or else a barrier file.
LoadedAperture LoadComparedAperture(const std::string& preset_or_file);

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

}  // namespace tools::render
