// The graphics library: a 16-colour framebuffer of palette indices, drawn by the
// operations the program uses. Coordinates are pixels, x to the right and y
// downwards from the top-left corner. Until InitGraph succeeds, every drawing
// operation writes the graphics message to the console and stops the run
// (ExitStop 1).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/framebuffer/framebuffer.h"

namespace platform {

// The colours of the standard 16-colour palette that the program draws in.
inline constexpr int kBlack = 0;
inline constexpr int kLightGrey = 7;
inline constexpr int kDarkGrey = 8;
inline constexpr int kLightGreen = 10;
inline constexpr int kWhite = 15;

inline constexpr int kDetect = 0;
inline constexpr int kDriverEga = 3;
inline constexpr int kDriverVga = 9;
inline constexpr int kModeEgaHigh = 1;  // 640 x 350
inline constexpr int kModeVgaHigh = 2;  // 640 x 480
// The screen of every mode is this wide; the VGA's high mode, which the
// program detects wherever it runs, this tall.
inline constexpr int kScreenWidth = 640;
inline constexpr int kVgaHighHeight = 480;
inline constexpr int kGrOk = 0;
inline constexpr int kGrNotDetected = -2;
inline constexpr int kGrFileNotFound = -3;
inline constexpr int kGrInvalidDriver = -4;
inline constexpr int kGrNoLoadMem = -5;

// VGA (9, 2) when a display can be opened: a window system SDL can start
// (a desktop, or SDL's offscreen driver) or the headless display; the EGA
// (3, 1) only as a headless display for tests. Otherwise driver -2 and the
// result -2. The display is not changed.
void DetectGraph(std::int16_t& driver, std::int16_t& mode);
// Starts graphics: driver kDetect (0) detects first. Loads the driver file
// EGAVGA.BGI from path, failing that from the current directory, opens the
// display and clears the framebuffer to colour 0, drawing and fill colour 15.
// On failure driver and result become -2 (no display, or a VGA mode asked of
// an EGA), -3 (no driver file), -4 (not a valid driver file) or -5 (no
// memory); a mode the driver does not have (VGA 0..2, EGA 0..1) gives the
// result -10 and leaves driver alone. Either way graphics is then not started.
void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
// The result of the last InitGraph or DetectGraph, then kGrOk until the next.
int GraphResult();

// Colours are taken modulo 16. Corners and end points are drawn; whatever
// falls outside the framebuffer is clipped.
//
// The drawing colour of lines and text; the fill colour stays.
void SetColor(int color);
// The outline (x1,y1)-(x2,y1)-(x2,y2)-(x1,y2), one pixel wide.
void Rectangle(int x1, int y1, int x2, int y2);
// The filled rectangle in the fill colour, without an outline.
void Bar(int x1, int y1, int x2, int y2);
// Text in code page 852 bytes, 8x8 font, top-left corner at (x, y), each
// character 8 pixels to the right of the one before.
void OutTextXY(int x, int y, std::string_view text);
void PutPixel(int x, int y, int color);
// The four pixels (x, y), (x, y+1), (x+1, y), (x+1, y+1) in that order, as
// four PutPixel calls would set them, at the cost of one.
void PutBlock(int x, int y, int top_left, int bottom_left, int top_right, int bottom_right);

// A picture set pixel by pixel straight into the framebuffer, as one drawing
// operation: DrawDirectly stops as every drawing operation does when
// graphics has not started, FinishDrawingDirectly shows the change as a
// drawing operation does. Colours set there are palette indices 0..15.
Framebuffer& DrawDirectly();
void FinishDrawingDirectly();
// Stops as a drawing operation does when graphics has not started, and does
// nothing otherwise: for a caller that draws nothing itself but needs what
// the start checks (the driver file).
void RequireGraphics();

// The framebuffer as drawn so far: empty until InitGraph succeeds. For the batch
// renderer, the screenshots and tests.
const Framebuffer& DrawnFramebuffer();
// The palette and font of the loaded driver file.
const Palette& DriverPalette();
const Font& DriverFont();

// Back to the state at program start: not initialised, no display open, the
// headless choice forgotten. For tests, which start graphics many times.
void ResetGraphics();

}  // namespace platform
