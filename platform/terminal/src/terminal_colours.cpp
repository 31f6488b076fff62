/*
 * Decides how many colours a terminal is taken to show, and turns an RGB colour into the nearest
 * palette index for the two indexed modes. The mode comes only from the two strings passed in,
 * either of which may be null. Both searches compare squared RGB distances, and the functions keep
 * no state, so the same input always gives the same result.
 */
#include "platform/terminal/terminal_colours.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::terminal {
namespace {

// The ANSI colours in the standard 16-colour palette's shades, in ANSI order.
constexpr std::array<Rgb, 16> kAnsiColours = {{{0x00, 0x00, 0x00},
                                               {0xAA, 0x00, 0x00},
                                               {0x00, 0xAA, 0x00},
                                               {0xAA, 0x55, 0x00},
                                               {0x00, 0x00, 0xAA},
                                               {0xAA, 0x00, 0xAA},
                                               {0x00, 0xAA, 0xAA},
                                               {0xAA, 0xAA, 0xAA},
                                               {0x55, 0x55, 0x55},
                                               {0xFF, 0x55, 0x55},
                                               {0x55, 0xFF, 0x55},
                                               {0xFF, 0xFF, 0x55},
                                               {0x55, 0x55, 0xFF},
                                               {0xFF, 0x55, 0xFF},
                                               {0x55, 0xFF, 0xFF},
                                               {0xFF, 0xFF, 0xFF}}};

// The first gap is 95 wide and the others 40, so a level is found by search, not by dividing.
constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

// The root is left out because distances are only compared; the largest, 3 * 255 * 255 = 195075,
// fits an int.
int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int NearestCubeStep(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    // Strictly less, so a tie keeps the lower step: 115 lies 20 from both 95 and 135 and gives
    // step 1.
    if (std::abs(kCubeLevels[static_cast<std::size_t>(i)] - value) <
        std::abs(kCubeLevels[static_cast<std::size_t>(best)] - value)) {
      best = i;
    }
  }
  return best;
}

}  // namespace

// An exact colorterm value outranks term; any other value, or null, leaves the choice to term, and
// a term that matches nothing gives 16 colours.
ColourMode ColourModeFor(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  if (term != nullptr) {
    const std::string_view name(term);
    if (name.ends_with("-direct")) return ColourMode::kTrueColour;
    if (name.find("256color") != std::string_view::npos) return ColourMode::k256;
    // xterm and mlterm draw the 256 colours under their own plain names.
    if (name == "xterm" || name == "mlterm") return ColourMode::k256;
  }
  return ColourMode::k16;
}

// Returns 16 to 255, never one of the first 16 indices. Each channel can be rounded on its own
// because the squared distance is a sum over channels.
int Nearest256(Rgb rgb) {
  const int r = NearestCubeStep(rgb.r);
  const int g = NearestCubeStep(rgb.g);
  const int b = NearestCubeStep(rgb.b);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(r)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(g)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(b)])};
  // The grey ramp 232..255 runs 8, 18, ..., 238.
  const int mean = (rgb.r + rgb.g + rgb.b) / 3;
  // Adding 5 rounds to the nearest step: mean 100 gives 97 / 10 = 9, level 98. The clamp holds
  // bright means at 238, as 255 would give step 25.
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{level, level, level};
  const int cube_index = 16 + 36 * r + 6 * g + b;
  // A tie goes to the cube. For 100, 100, 100 the grey 98 is 12 away and the cube's 95 is 75 away,
  // so the result is 241.
  return Distance(rgb, grey) < Distance(rgb, cube) ? 232 + step : cube_index;
}

int Nearest16(Rgb rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    // On a tie the lower index stays.
    if (Distance(rgb, kAnsiColours[static_cast<std::size_t>(i)]) <
        Distance(rgb, kAnsiColours[static_cast<std::size_t>(best)])) {
      best = i;
    }
  }
  return best;
}

}  // namespace platform::terminal
