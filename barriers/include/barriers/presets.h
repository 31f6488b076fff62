// Named barriers for the batch renderer.
#pragma once

#include <span>
#include <string_view>

#include "state/program_state.h"

namespace barriers {

struct Preset {
  std::string_view name;
  std::string_view description;
  state::ApertureGrid barrier;
};

// In the order --list-presets shows them.
std::span<const Preset> Presets();

// Nothing when no preset has the name.
const Preset* FindPreset(std::string_view name);

}  // namespace barriers
