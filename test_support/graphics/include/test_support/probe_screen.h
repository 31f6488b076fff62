// The screen the graphics probes draw and their tests draw again without a
// display to compare with: the program's frame and labels, optionally with a
// bar of 2x2 dithered blocks below the picture's place, as a middle grey.
#pragma once

#include "platform/graphics/graphics.h"
#include "test_support/start_screen.h"

namespace test_support {

inline void DrawProbeScreen(bool with_grey_bar) {
  platform::SetColor(15);
  platform::Rectangle(155, 105, 255, 205);
  platform::OutTextXY(10, 10, start_screen::kLegend);
  platform::OutTextXY(120, 70, start_screen::kApertureCaption);
  platform::OutTextXY(350, 30, start_screen::kScreenCaption);
  if (with_grey_bar) {
    for (int x = 302; x < 502; ++x) {
      for (int y = 252; y < 300; ++y) platform::PutPixel(x, y, (x + y) % 2 == 0 ? 15 : 0);
    }
  }
  platform::OutTextXY(20, 350, start_screen::kEndLabel);
}

}  // namespace test_support
