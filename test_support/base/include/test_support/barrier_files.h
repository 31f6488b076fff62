// Barrier files for the tests of the programs that read them.
#pragma once

#include <string>

namespace test_support {

// The 20 lines of a barrier with one open cell at column a, row b (both
// from 1), the rest opaque.
std::string OneCellBarrier(int a, int b);

}  // namespace test_support
