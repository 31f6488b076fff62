// The standard 16-colour palette the driver file is expected to hold,
// written out here, independently of the generator that writes the file.
#pragma once

#include "platform/framebuffer/framebuffer.h"

namespace test_support {

// A framebuffer pixel value indexes this table, so the order of the rows matters. Bits 2, 1 and 0
// of the index add 0xAA to red, green and blue, and bit 3 adds 0x55 to all three: index 12 (8 + 4)
// gives {0xFF, 0x55, 0x55}. Index 6 is the one exception, with its green halved to 0x55, which
// makes brown where the rule would give a dark yellow.
inline constexpr platform::Palette kStandardPalette = {{{0x00, 0x00, 0x00},
                                                        {0x00, 0x00, 0xAA},
                                                        {0x00, 0xAA, 0x00},
                                                        {0x00, 0xAA, 0xAA},
                                                        {0xAA, 0x00, 0x00},
                                                        {0xAA, 0x00, 0xAA},
                                                        {0xAA, 0x55, 0x00},
                                                        {0xAA, 0xAA, 0xAA},
                                                        {0x55, 0x55, 0x55},
                                                        {0x55, 0x55, 0xFF},
                                                        {0x55, 0xFF, 0x55},
                                                        {0x55, 0xFF, 0xFF},
                                                        {0xFF, 0x55, 0x55},
                                                        {0xFF, 0x55, 0xFF},
                                                        {0xFF, 0xFF, 0x55},
                                                        {0xFF, 0xFF, 0xFF}}};

}  // namespace test_support
