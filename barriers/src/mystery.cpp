/*
 * Turns a seed into a hidden barrier and the words that describe it. The first draw picks one of
 * eight shapes and later draws set its sizes and, for some shapes, a shift from the middle; Open
 * then marks the cells, except for the ring, which tests every cell itself. All draws advance one
 * running state, so their order is part of what a seed means: adding, removing or reordering one
 * changes the barriers that existing seeds give.
 */
#include "barriers/mystery.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string>

namespace barriers {

namespace {

constexpr int kSize = state::kApertureSize;

// SplitMix32-style steps: a well-mixed number for each draw, the same on
// every platform (fixed-width unsigned arithmetic only).
class Draws {
 public:
  explicit Draws(std::uint32_t seed) : state_(seed) {}
  // A whole number from low to high, both included.
  int Between(int low, int high) {
    // The step is odd, so the state passes through all 2^32 values before it repeats; the sum is
    // meant to wrap.
    state_ += 0x9E3779B9U;
    std::uint32_t z = state_;
    z = (z ^ (z >> 16)) * 0x85EBCA6BU;
    z = (z ^ (z >> 13)) * 0xC2B2AE35U;
    // The shifts carry high bits down into the low ones, which the remainder below depends on: a
    // draw from 0 to 7 keeps just the lowest three bits.
    z ^= z >> 16;
    // From -3 to 3 there are 7 values, so the remainder is 0 to 6 and the result -3 to 3. Needs
    // low <= high: high = low - 1 would divide by zero.
    return low + static_cast<int>(z % static_cast<std::uint32_t>(high - low + 1));
  }

 private:
  std::uint32_t state_;
};

// Both ends of each range are included, and parts outside the grid are dropped. With the ranges
// drawn below, the shapes stay within cells 3 to 19, so clipping matters only if a range is
// widened; the words would then still give the full size.
void Open(state::ApertureGrid& barrier, int first_a, int last_a, int first_b, int last_b) {
  for (int a = std::max(1, first_a); a <= std::min(kSize, last_a); ++a) {
    for (int b = std::max(1, first_b); b <= std::min(kSize, last_b); ++b) barrier(a, b) = 1;
  }
}

std::string Cells(int count) {
  return std::to_string(count) + (count == 1 ? " cell" : " cells");
}

}  // namespace

Mystery MysteryOf(std::uint32_t seed) {
  Draws draw(seed);
  Mystery mystery;
  state::ApertureGrid& barrier = mystery.barrier;
  const int middle = kSize / 2;  // cells 10 and 11 hold the centre
  switch (draw.Between(0, 7)) {
    case 0: {
      const int width = draw.Between(1, 4);
      const int height = draw.Between(6, 16);
      // Before the shift, width 4 gives cells 9 to 12, even about the centre; an odd width cannot
      // be, so 3 gives 10 to 12, half a cell to the high side.
      const int left = middle + 1 - width / 2 + draw.Between(-3, 3);
      const int top = middle + 1 - height / 2;
      Open(barrier, left, left + width - 1, top, top + height - 1);
      mystery.words = "a single slit: " + Cells(width) + " wide and " + Cells(height) + " high";
      break;
    }
    case 1: {
      const int width = draw.Between(1, 2);
      const int apart = draw.Between(3, 9);  // from one slit's left edge to the other's
      const int height = draw.Between(8, 16);
      // The pair spans apart + width cells: 4 and 2 give left = 8, so the slits cover 8 to 9 and
      // 12 to 13.
      const int left = middle + 1 - (apart + width) / 2;
      const int top = middle + 1 - height / 2;
      Open(barrier, left, left + width - 1, top, top + height - 1);
      Open(barrier, left + apart, left + apart + width - 1, top, top + height - 1);
      mystery.words = "a double slit: " + Cells(width) + " wide, " + Cells(apart) + " apart, " +
                      Cells(height) + " high";
      break;
    }
    case 2: {
      const int slits = draw.Between(3, 6);
      const int period = draw.Between(2, 3);
      const int height = draw.Between(10, 16);
      // The first and last slits lie (slits - 1) * period apart: 6 slits every 3 cells start at 4
      // and end at 19.
      const int left = middle + 1 - (slits - 1) * period / 2;
      const int top = middle + 1 - height / 2;
      for (int k = 0; k < slits; ++k)
        Open(barrier, left + k * period, left + k * period, top, top + height - 1);
      mystery.words =
          "a grating of " + std::to_string(slits) + " slits, 1 cell wide, every " + Cells(period);
      break;
    }
    case 3: {
      const int side = draw.Between(2, 8);
      const int left = middle + 1 - side / 2 + draw.Between(-4, 4);
      const int top = middle + 1 - side / 2 + draw.Between(-4, 4);
      Open(barrier, left, left + side - 1, top, top + side - 1);
      mystery.words = "a square hole of " + std::to_string(side) + " by " + Cells(side);
      break;
    }
    case 4: {
      const int side = draw.Between(1, 3);
      // Starting at side + 2 keeps at least two opaque cells between the holes; side is at most 3,
      // so the range never turns empty.
      const int apart = draw.Between(side + 2, 10);
      const bool across = draw.Between(0, 1) == 1;
      const int first = middle + 1 - (apart + side) / 2;
      const int other = middle + 1 - side / 2;
      if (across) {
        Open(barrier, first, first + side - 1, other, other + side - 1);
        Open(barrier, first + apart, first + apart + side - 1, other, other + side - 1);
      } else {
        Open(barrier, other, other + side - 1, first, first + side - 1);
        Open(barrier, other, other + side - 1, first + apart, first + apart + side - 1);
      }
      mystery.words = "two square holes of " + std::to_string(side) + " by " + Cells(side) + ", " +
                      Cells(apart) + " apart " + (across ? "side by side" : "one above the other");
      break;
    }
    case 5: {
      const int width = draw.Between(3, 12);
      const int height = draw.Between(2, 5);
      const int left = middle + 1 - width / 2;
      const int top = middle + 1 - height / 2 + draw.Between(-3, 3);
      Open(barrier, left, left + width - 1, top, top + height - 1);
      mystery.words = "a rectangle " + Cells(width) + " wide and " + Cells(height) + " high";
      break;
    }
    case 6: {
      const int arm = draw.Between(5, 8);
      const int thickness = draw.Between(1, 2);
      // An arm of 5 gives cells 6 to 15, which is 2 * arm = 10 cells, evenly about the centre.
      const int low = middle + 1 - arm;
      const int high = middle + arm;
      const int band = middle + 1 - thickness / 2;
      Open(barrier, band, band + thickness - 1, low, high);
      Open(barrier, low, high, band, band + thickness - 1);
      mystery.words = "a cross of two slits " + Cells(thickness) + " wide and " +
                      Cells(high - low + 1) + " long";
      break;
    }
    // Takes the remaining draw, 7. A ninth shape needs a wider first draw, which would also change
    // the shape many seeds give.
    default: {
      const int inner = draw.Between(2, 6);
      const int outer = inner + draw.Between(1, 3);
      // Twice the distance from the centre (10.5, 10.5), to stay in integers.
      for (int a = 1; a <= kSize; ++a) {
        for (int b = 1; b <= kSize; ++b) {
          const int dx = 2 * a - (kSize + 1);
          const int dy = 2 * b - (kSize + 1);
          const int d2 = dx * dx + dy * dy;
          // Both radii are included, doubled and squared like d2. For 2 to 3 the bounds are 16 and
          // 36: cell (12, 12) has d2 = 9 + 9 = 18 and opens, (11, 11) has 2 and stays closed.
          if (4 * inner * inner <= d2 && d2 <= 4 * outer * outer) barrier(a, b) = 1;
        }
      }
      mystery.words = "a ring of radius " + std::to_string(inner) + " to " + Cells(outer);
      break;
    }
  }
  return mystery;
}

}  // namespace barriers
