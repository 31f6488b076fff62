// Where the page's run is, as the page asks it: its extras type into the
// barrier only while the editor takes its cells. The page's scripts know the
// phases by these names, from the page's facts.
#pragma once

#include <array>
#include <string_view>

namespace page {

enum class PagePhase : int { kPrompts = 0, kBarrier = 1, kComputing = 2, kWaitingForEnd = 3 };

// Indexed by the phase's number.
inline constexpr std::array<std::string_view, 4> kPagePhaseNames = {"prompts", "barrier",
                                                                    "computing", "end"};

}  // namespace page
