// The wave sum as one would first write it in double precision: every term
// computed from scratch with the library's sqrt and sin. The yardstick the
// benchmarks hold the shipping kernel against, in-process and as a process.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace bench {

using PlainMask = std::array<std::array<int, 20>, 20>;
using PlainField = std::array<std::array<double, 100>, 100>;

inline void PlainDoubleLoop(const PlainMask& mask, double lambda, double distance,
                            PlainField& field) {
  for (int i = 1; i <= 100; ++i) {
    for (int j = 1; j <= 100; ++j) {
      double sum = 0;
      for (int a = 1; a <= 20; ++a) {
        for (int b = 1; b <= 20; ++b) {
          if (mask[static_cast<std::size_t>(a - 1)][static_cast<std::size_t>(b - 1)] != 1) continue;
          const double dx = i + a - 40;
          const double dy = j + b - 40;
          const double r = std::sqrt(distance * distance + dx * dx + dy * dy);
          sum += std::sin(2 * std::numbers::pi / lambda * r);
        }
      }
      field[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)] = sum * sum;
    }
  }
}

}  // namespace bench
