#include "barriers/presets.h"

#include <array>
#include <vector>

namespace barriers {

namespace {

constexpr int kSize = state::kApertureSize;

// The barrier whose cell (a, b) is open where `open(a, b)` holds.
template <typename Open>
state::ApertureGrid Barrier(Open open) {
  state::ApertureGrid barrier;
  for (int a = 1; a <= kSize; ++a) {
    for (int b = 1; b <= kSize; ++b) barrier(a, b) = open(a, b) ? 1 : 0;
  }
  return barrier;
}

// Both ends count, so Between(a, 10, 11) is two cells wide.
bool Between(int value, int low, int high) {
  return low <= value && value <= high;
}

// Every preset is symmetric under a <-> 21 - a and b <-> 21 - b, so its
// picture is symmetric about screen column and row 29.5. Each one's numbers
// put several of its own fringes on the screen: a wavelength of 2 to 3 cells
// at 20 to 30 cells, where lambda D over the opening's size is a few points
// (the pinhole, smaller than any fringe, spreads into one wide spot).
std::vector<Preset> MakePresets() {
  return {
      {"single-slit", "one vertical slit, 2 cells wide and 12 high, in the middle",
       Barrier([](int a, int b) { return Between(a, 10, 11) && Between(b, 5, 16); }), "2.5", "25"},
      {"double-slit", "two vertical slits, 2 cells wide and 12 high, 6 cells apart",
       Barrier([](int a, int b) {
         return (Between(a, 7, 8) || Between(a, 13, 14)) && Between(b, 5, 16);
       }),
       "2", "25"},
      {"square", "a square opening of 6 by 6 cells in the middle",
       Barrier([](int a, int b) { return Between(a, 8, 13) && Between(b, 8, 13); }), "2", "20"},
      {"pinhole", "a single opening of 2 by 2 cells in the middle",
       Barrier([](int a, int b) { return Between(a, 10, 11) && Between(b, 10, 11); }), "2", "30"},
      {"cross", "two crossed slits, 2 cells wide and 14 long", Barrier([](int a, int b) {
         return (Between(a, 10, 11) && Between(b, 4, 17)) ||
                (Between(b, 10, 11) && Between(a, 4, 17));
       }),
       "2", "25"},
      {"grating", "six vertical slits, 1 cell wide and 16 high, every third column",
       Barrier([](int a, int b) { return a % 3 == 0 && Between(a, 3, 18) && Between(b, 3, 18); }),
       "3", "30"},
      {"ring", "an annulus of radius 5 to 8 cells around the middle", Barrier([](int a, int b) {
         // Twice the distance from the centre (10.5, 10.5), to stay in integers.
         const int dx = 2 * a - 21;
         const int dy = 2 * b - 21;
         const int d2 = dx * dx + dy * dy;
         return Between(d2, 4 * 5 * 5, 4 * 8 * 8);
       }),
       "2", "25"},
      {"open", "every cell open: the whole barrier is a gap",
       Barrier([](int, int) { return true; }), "3", "30"},
      {"closed", "every cell opaque: no wave passes (the run stops with error 200)",
       Barrier([](int, int) { return false; }), "2", "25"},
  };
}

}  // namespace

std::span<const Preset> Presets() {
  // The list is never changed after it is built, which keeps pointers to its entries valid.
  static const std::vector<Preset> presets = MakePresets();
  return presets;
}

// The name must match exactly, including case.
const Preset* FindPreset(std::string_view name) {
  for (const Preset& preset : Presets()) {
    if (preset.name == name) return &preset;
  }
  return nullptr;
}

}  // namespace barriers
