// The published 256-entry colour maps, red, green and blue from 0 to 1.
#pragma once

#include <array>

namespace tools::figure::tables {

using Table = std::array<std::array<float, 3>, 256>;

extern const Table kViridis;
extern const Table kInferno;
extern const Table kMagma;
extern const Table kCividis;

}  // namespace tools::figure::tables
