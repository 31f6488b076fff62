// Named barriers for the batch renderer and the page.
#pragma once

#include <span>
#include <string_view>

#include "state/program_state.h"

namespace barriers {

struct Preset {
  std::string_view name;
  std::string_view description;
  state::ApertureGrid barrier;
  // A wavelength and a distance, as typed at the prompts, where this
  // barrier's own pattern shows (at the prompts' 100 and 50 every barrier
  // gives a point source's rings). Both of the page's views offer them.
  std::string_view suggested_wavelength;
  std::string_view suggested_distance;
};

// In the order --list-presets shows them.
std::span<const Preset> Presets();

// Nothing when no preset has the name.
const Preset* FindPreset(std::string_view name);

}  // namespace barriers
