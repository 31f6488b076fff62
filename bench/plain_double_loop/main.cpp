// The plain double loop as a program of its own: every cell open, wavelength
// 100 and distance 50, one summary line. The whole-process benchmark runs it
// beside diffraction-render.
#include <cstdio>

#include "plain_double_loop.h"

int main() {
  bench::PlainMask mask{};
  for (auto& column : mask) column.fill(1);
  static bench::PlainField field{};
  bench::PlainDoubleLoop(mask, 100, 50, field);
  double largest = 0;
  for (const auto& column : field) {
    for (const double value : column) largest = value > largest ? value : largest;
  }
  std::printf("largest field %.5f\n", largest);
  return 0;
}
