/*
 * Builds a 20 by 20 barrier text, '#' except for '.' at column `a`, row `b`.
 */
#include "test_support/barrier_files.h"

namespace test_support {

std::string OneCellBarrier(int a, int b) {
  std::string text;
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 20; ++column) text += column == a && row == b ? '.' : '#';
    text += '\n';
  }
  return text;
}

}  // namespace test_support
