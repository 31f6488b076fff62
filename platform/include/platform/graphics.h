// The graphics library: a 16-colour screen of palette indices, drawn by the
// operations the program uses. Coordinates are pixels, x to the right and y
// downwards from the top-left corner. Until InitGraph succeeds, every drawing
// operation writes the graphics message to the console and stops the run
// (ExitStop 1).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/framebuffer.h"

namespace platform {

inline constexpr int kDetect = 0;
inline constexpr int kDriverEga = 3;
inline constexpr int kDriverVga = 9;
inline constexpr int kModeEgaHigh = 1;  // 640 x 350
inline constexpr int kModeVgaHigh = 2;  // 640 x 480
inline constexpr int kGrOk = 0;
inline constexpr int kGrNotDetected = -2;
inline constexpr int kGrFileNotFound = -3;
inline constexpr int kGrInvalidDriver = -4;
inline constexpr int kGrNoLoadMem = -5;

// VGA (9, 2) when a display can be opened; otherwise driver -2.
void DetectGraph(std::int16_t& driver, std::int16_t& mode);
// Loads the driver file from path (then the current directory), opens the
// display and clears the screen to colour 0. The outcome is in GraphResult.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
int GraphResult();

void SetColor(int color);
void Rectangle(int x1, int y1, int x2, int y2);
void Bar(int x1, int y1, int x2, int y2);
// Text in code page 852 bytes, 8x8 font, top-left corner at (x, y).
void OutTextXY(int x, int y, std::string_view text);
void PutPixel(int x, int y, int color);

// The screen as drawn so far: empty until InitGraph succeeds. For the batch
// renderer, the screenshots and tests.
const Framebuffer& Screen();
// The palette and font of the loaded driver file.
const Palette& ScreenPalette();
const Font& ScreenFont();

// Back to the state at program start: not initialised, no display open, the
// headless choice forgotten. For tests, which start graphics many times.
void ResetGraphics();

}  // namespace platform
