// The graphics operations as the program uses them: start-up, the settings
// after InitGraph, the program's texts, the not-initialised stop, the driver
// file rules.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/framebuffer/driver_file.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "test_support/environment.h"
#include "test_support/files.h"
#include "test_support/golden_image.h"
#include "test_support/rgb_image.h"
#include "test_support/start_screen.h"

namespace {

namespace fs = std::filesystem;
using platform::DrawnFramebuffer;
using platform::Framebuffer;
using test_support::CaptureStandardOutput;
using test_support::ScopedEnvironment;
using test_support::TempDirectory;
using test_support::WorkingDirectory;

using test_support::start_screen::kApertureCaption;
using test_support::start_screen::kEndLabel;
using test_support::start_screen::kLegend;
using test_support::start_screen::kScreenCaption;

// All four edges are inclusive, so right and bottom name the last pixel and not one past it. Eight
// columns starting at 10 end at right = 17.
struct Box {
  int left, top, right, bottom;
};

// The smallest box around every pixel that is not colour 0.
Box InkBox(const Framebuffer& fb) {
  // The box starts inside out, so the first inked pixel sets all four edges through min and max. A
  // blank screen returns it unchanged, with right and bottom at -1.
  Box box{fb.width(), fb.height(), -1, -1};
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) {
      if (fb.At(x, y) == 0) continue;
      box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
             std::max(box.bottom, y)};
    }
  }
  return box;
}

// Compares palette indices, not RGB colours. Counting the whole screen also catches pixels that
// landed in a wrong place, which looking at single points would miss.
int CountColour(const Framebuffer& fb, int colour) {
  int count = 0;
  for (const std::uint8_t pixel : fb.pixels()) count += pixel == colour ? 1 : 0;
  return count;
}

// The graphics state is one per process, so it is reset on both sides of each test. The reset also
// forgets the headless choice, which is why tests call UseHeadlessDisplay again before Start.
class GraphicsTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::ResetGraphics(); }
  void TearDown() override { platform::ResetGraphics(); }

  // DetectGraph and InitGraph as the program calls them.
  void Start(std::string_view path = DIFFRACTION_TEST_DRIVER_DIR) {
    // Detection replaces driver_ with a real number or -2, so InitGraph skips its own kDetect
    // branch. After a failed detection InitGraph still runs, refuses the -2 and reports
    // kGrNotDetected itself.
    platform::DetectGraph(driver_, mode_);
    platform::InitGraph(driver_, mode_, path);
  }

  // In and out parameter: after a failed start it holds the error code instead of a driver number,
  // except for a rejected mode, which leaves it alone.
  std::int16_t driver_ = 0;
  std::int16_t mode_ = 0;
};

TEST_F(GraphicsTest, StartsTheVgaModeWithEveryPixelBlack) {
  platform::UseHeadlessDisplay();
  Start();
  EXPECT_EQ(driver_, platform::kDriverVga);
  EXPECT_EQ(mode_, platform::kModeVgaHigh);
  EXPECT_EQ(platform::GraphResult(), platform::kGrOk);
  ASSERT_EQ(DrawnFramebuffer().width(), 640);
  ASSERT_EQ(DrawnFramebuffer().height(), 480);
  EXPECT_EQ(CountColour(DrawnFramebuffer(), 0), 640 * 480);
  // The extra parentheses keep the macro from splitting the braced value at its commas.
  EXPECT_EQ(platform::DriverPalette()[10], (platform::Rgb{0x55, 0xFF, 0x55}));
}

TEST_F(GraphicsTest, DrawingAndFillColoursStartAtFifteenAndSetColorChangesOnlyTheFirst) {
  platform::UseHeadlessDisplay();
  Start();
  platform::Rectangle(0, 0, 3, 3);
  platform::Bar(10, 0, 12, 2);
  // The corner (3, 3) is part of the outline, because the second point of a rectangle is drawn
  // too. In the bar, (11, 1) is the centre of 10..12 by 0..2, so it tells a filled area from an
  // outline.
  EXPECT_EQ(DrawnFramebuffer().At(3, 3), 15);
  EXPECT_EQ(DrawnFramebuffer().At(11, 1), 15);
  platform::SetColor(7);
  platform::Rectangle(20, 0, 23, 3);
  platform::OutTextXY(30, 0, "I");
  platform::Bar(40, 0, 42, 2);
  platform::PutPixel(50, 0, 10);
  EXPECT_EQ(DrawnFramebuffer().At(20, 0), 7);
  // The pixel at x = 50 is the last thing drawn to the right, so no operation has left ink beyond
  // it.
  EXPECT_EQ(InkBox(DrawnFramebuffer()).right, 50);
  EXPECT_EQ(DrawnFramebuffer().At(33, 0), 7) << "the text takes the drawing colour";
  EXPECT_EQ(DrawnFramebuffer().At(41, 1), 15) << "the fill colour stays";
  EXPECT_EQ(DrawnFramebuffer().At(50, 0), 10) << "a pixel has its own colour";
}

TEST_F(GraphicsTest, PixelsAtTheEdgesAreDrawnAndBeyondThemClipped) {
  platform::UseHeadlessDisplay();
  Start();
  for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {0, 479}, {639, 479}}) {
    platform::PutPixel(x, y, 15);
  }
  // One step past each edge, then the ends of the 16-bit range in both directions.
  for (const auto& [x, y] :
       {std::pair{-1, 0}, {640, 0}, {0, -1}, {0, 480}, {-32768, 32767}, {32767, -32768}}) {
    platform::PutPixel(x, y, 15);
  }
  // Exactly the four corners. If (640, 0) wrapped round to the start of the next row, it would
  // show up as a fifth pixel.
  EXPECT_EQ(CountColour(DrawnFramebuffer(), 15), 4);
  EXPECT_EQ(DrawnFramebuffer().At(639, 479), 15);
}

TEST_F(GraphicsTest, ABlockIsItsFourPixelsInOrderAndClippedLikeThem) {
  platform::UseHeadlessDisplay();
  Start();
  // The colours go down the left column first, then down the right: top left, bottom left, top
  // right, bottom right. The last one is 20, which is drawn as 4.
  platform::PutBlock(10, 20, 1, 2, 3, 4 + 16);  // colours modulo 16 too
  EXPECT_EQ(DrawnFramebuffer().At(10, 20), 1);
  EXPECT_EQ(DrawnFramebuffer().At(10, 21), 2);
  EXPECT_EQ(DrawnFramebuffer().At(11, 20), 3);
  EXPECT_EQ(DrawnFramebuffer().At(11, 21), 4);
  EXPECT_EQ(CountColour(DrawnFramebuffer(), 0), 640 * 480 - 4);
  // Across each edge only the pixels inside are set.
  for (const auto& [x, y] : {std::pair{-1, 100},
                             {639, 100},
                             {100, -1},
                             {100, 479},
                             {-1, -1},
                             {639, 479},
                             {32767, 32767},
                             {-32768, -32768}}) {
    platform::PutBlock(x, y, 15, 15, 15, 15);
  }
  // The four blocks across one edge keep two pixels each, which gives 8. The block at (-1, -1)
  // keeps only (0, 0) and the one at (639, 479) only its top left, which makes 10. The last two
  // blocks keep nothing.
  EXPECT_EQ(CountColour(DrawnFramebuffer(), 15), 2 * 4 + 1 + 1);
  EXPECT_EQ(DrawnFramebuffer().At(0, 0), 15);
  EXPECT_EQ(DrawnFramebuffer().At(639, 479), 15);
}

TEST_F(GraphicsTest, TheProgramsTextsCoverTheirCells) {
  platform::UseHeadlessDisplay();
  Start();
  struct Case {
    int x, y;
    std::string_view text;
    Box cells;
  };
  // A cell is 8 by 8, so right is x + 8 * length - 1 and bottom is y + 7. The 44 bytes of the
  // legend end at 10 + 352 - 1 = 361.
  const Case cases[] = {
      {10, 10, kLegend, {10, 10, 361, 17}},
      {120, 70, kApertureCaption, {120, 70, 247, 77}},
      {350, 30, kScreenCaption, {350, 30, 453, 37}},
      {20, 350, kEndLabel, {20, 350, 163, 357}},
  };
  for (const Case& c : cases) {
    // Each text is measured alone on a fresh screen. The reset drops the headless display, so it
    // has to be chosen again before Start.
    platform::ResetGraphics();
    platform::UseHeadlessDisplay();
    Start();
    platform::SetColor(15);
    platform::OutTextXY(c.x, c.y, c.text);
    const Box ink = InkBox(DrawnFramebuffer());
    EXPECT_GE(ink.left, c.cells.left) << c.text;
    EXPECT_GE(ink.top, c.cells.top) << c.text;
    EXPECT_LE(ink.right, c.cells.right) << c.text;
    EXPECT_LE(ink.bottom, c.cells.bottom) << c.text;
    // Ink in the first and in the last cell: nothing lost at either end.
    EXPECT_LT(ink.left, c.cells.left + 8) << c.text;
    // The last cell of the legend starts at 354, so its ink must pass 353. A blank screen fails
    // here too, since its right edge is -1.
    EXPECT_GT(ink.right, c.cells.right - 8) << c.text;
    // Text sets pixels to the drawing colour only, so colours 0 and 15 together must account for
    // the whole screen.
    EXPECT_EQ(CountColour(DrawnFramebuffer(), 0) + CountColour(DrawnFramebuffer(), 15), 640 * 480);
  }
}

TEST_F(GraphicsTest, TheLegendsByte88DrawsTheLetterLWithStroke) {
  platform::UseHeadlessDisplay();
  Start();
  platform::OutTextXY(10, 10, kLegend);
  const std::size_t cell = kLegend.find('\x88');
  // Must stop the test on a mismatch, because the column below is computed from this index. One
  // byte takes one cell, so byte 39 starts at x = 10 + 8 * 39 = 322.
  ASSERT_EQ(cell, 39u);
  const platform::Glyph l_stroke = {0b00110000, 0b00010000, 0b00010100, 0b00011000,
                                    0b00110000, 0b01010000, 0b00111000, 0b00000000};
  const int left = 10 + 8 * static_cast<int>(cell);
  for (int row = 0; row < 8; ++row) {
    unsigned bits = 0;
    for (int column = 0; column < 8; ++column) {
      // The leftmost column is the highest bit. In row 0 columns 2 and 3 are lit, giving 0x20 |
      // 0x10 = 0x30, the first glyph byte.
      if (DrawnFramebuffer().At(left + column, 10 + row) == 15) bits |= 0x80u >> column;
    }
    EXPECT_EQ(bits, l_stroke[static_cast<std::size_t>(row)]) << "row " << row;
  }
}

// The frame and labels of the program's start, and its end label, against
// the golden image.
TEST_F(GraphicsTest, StartScreenMatchesTheGoldenImage) {
  platform::UseHeadlessDisplay();
  Start();
  platform::SetColor(15);
  platform::Rectangle(155, 105, 255, 205);
  platform::OutTextXY(10, 10, kLegend);
  platform::OutTextXY(120, 70, kApertureCaption);
  platform::OutTextXY(350, 30, kScreenCaption);
  platform::OutTextXY(20, 350, kEndLabel);
  EXPECT_EQ(test_support::CompareWithGolden(DrawnFramebuffer(), platform::DriverPalette(),
                                            "start_screen"),
            "");
  // The frame exactly: its four corners and no pixel just outside them.
  for (const auto& [x, y] : {std::pair{155, 105}, {255, 105}, {155, 205}, {255, 205}}) {
    EXPECT_EQ(DrawnFramebuffer().At(x, y), 15);
  }
  // The last two points, (156, 106) and (254, 204), lie just inside the frame, so a filled
  // rectangle or a thicker line fails as well.
  for (const auto& [x, y] :
       {std::pair{154, 105}, {256, 105}, {155, 104}, {255, 206}, {156, 106}, {254, 204}}) {
    EXPECT_EQ(DrawnFramebuffer().At(x, y), 0) << x << "," << y;
  }
}

TEST_F(GraphicsTest, EgaScreenLosesTheEndLabelWithoutHarm) {
  platform::UseHeadlessDisplay(platform::Adapter::kEga);
  Start();
  EXPECT_EQ(driver_, platform::kDriverEga);
  EXPECT_EQ(mode_, platform::kModeEgaHigh);
  ASSERT_EQ(DrawnFramebuffer().height(), 350);
  platform::SetColor(15);
  platform::OutTextXY(20, 350, kEndLabel);
  // The rows run from 0 to 349, so a label at y = 350 lies wholly below the screen and leaves no
  // pixel.
  EXPECT_EQ(CountColour(DrawnFramebuffer(), 0), 640 * 350);
  // Three rows higher, its top five rows show and the rest is cut off.
  platform::OutTextXY(20, 345, kEndLabel);
  const Box ink = InkBox(DrawnFramebuffer());
  EXPECT_GE(ink.top, 345);
  EXPECT_EQ(ink.bottom, 349);
  // Clipping is not an error: drawing never touches the result that InitGraph left.
  EXPECT_EQ(platform::GraphResult(), platform::kGrOk);
}

TEST_F(GraphicsTest, TheVgaDriverCanStartTheEgaMode) {
  platform::UseHeadlessDisplay();
  // A driver number other than kDetect skips the detection branch, so InitGraph has to check the
  // request against the adapter itself.
  std::int16_t driver = platform::kDriverEga;
  std::int16_t mode = platform::kModeEgaHigh;
  platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
  EXPECT_EQ(platform::GraphResult(), platform::kGrOk);
  EXPECT_EQ(DrawnFramebuffer().height(), 350);

  platform::ResetGraphics();
  platform::UseHeadlessDisplay(platform::Adapter::kEga);
  driver = platform::kDriverVga;
  mode = platform::kModeVgaHigh;
  platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
  EXPECT_EQ(platform::GraphResult(), platform::kGrNotDetected) << "an EGA has no VGA mode";
  // This refusal comes before the driver file is read, and it overwrites the caller's driver with
  // the code.
  EXPECT_EQ(driver, platform::kGrNotDetected);
}

TEST_F(GraphicsTest, AnUnknownModeSetsOnlyTheResult) {
  platform::UseHeadlessDisplay();
  std::int16_t driver = platform::kDriverVga;
  // The mode is checked after the driver file has loaded, so the path must be good for the test to
  // get as far as -10.
  std::int16_t mode = 7;
  platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
  EXPECT_EQ(platform::GraphResult(), -10);
  EXPECT_EQ(platform::GraphResult(), platform::kGrOk) << "reading the result clears it";
  EXPECT_EQ(driver, platform::kDriverVga);
  // A result of kGrOk on the second read does not mean the library is started; the operations go
  // by a separate flag. The capture keeps the stop message out of the test's output.
  CaptureStandardOutput([] { EXPECT_THROW(platform::SetColor(15), platform::ExitStop); });
}

TEST_F(GraphicsTest, DetectRequestedThroughInitGraph) {
  platform::UseHeadlessDisplay();
  std::int16_t driver = platform::kDetect;
  std::int16_t mode = 0;
  platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
  EXPECT_EQ(driver, platform::kDriverVga);
  EXPECT_EQ(mode, platform::kModeVgaHigh);
  // With the VGA driver, the mode 0 passed in would give 200 rows, so 480 shows that the detected
  // mode was used.
  EXPECT_EQ(DrawnFramebuffer().height(), 480);
}

TEST_F(GraphicsTest, StartingAgainClearsTheScreenAndTheColour) {
  platform::UseHeadlessDisplay();
  Start();
  platform::SetColor(7);
  platform::Bar(0, 0, 639, 479);
  Start();
  EXPECT_EQ(CountColour(DrawnFramebuffer(), 0), 640 * 480);
  platform::PutPixel(1, 1, 3);
  // A rectangle of a single point shows the current drawing colour: 15 again, not the 7 set before
  // the second start.
  platform::Rectangle(5, 5, 5, 5);
  EXPECT_EQ(DrawnFramebuffer().At(5, 5), 15);
}

// Every drawing operation without a started library: the message and a
// line end on the console, then the stop with exit status 1.
void ExpectGraphicsStop(const std::function<void()>& operation, const char* what) {
  // Stays -1 if the operation returns without stopping, so a missing stop fails the status check.
  int status = -1;
  const std::string written = CaptureStandardOutput([&] {
    try {
      operation();
    } catch (const platform::ExitStop& stop) {
      status = stop.exit_status();
    }
  });
  EXPECT_EQ(status, 1) << what;
  const std::string message = "BGI Error: Graphics not initialized (use InitGraph)";
  EXPECT_EQ(written.substr(0, message.size()), message) << what;
  // substr throws when its start lies past the end, so the start is limited to the length in case
  // the output is shorter than the message.
  const std::string rest = written.substr(std::min(written.size(), message.size()));
  EXPECT_TRUE(rest == "\n" || rest == "\r\n") << what << ": '" << rest << "'";
}

void ExpectEveryOperationStops() {
  // The coordinates and colours do not matter here: each operation checks for a started library
  // before it touches the screen.
  ExpectGraphicsStop([] { platform::SetColor(15); }, "SetColor");
  ExpectGraphicsStop([] { platform::Rectangle(155, 105, 255, 205); }, "Rectangle");
  ExpectGraphicsStop([] { platform::Bar(0, 0, 1, 1); }, "Bar");
  ExpectGraphicsStop([] { platform::OutTextXY(10, 10, "x"); }, "OutTextXY");
  ExpectGraphicsStop([] { platform::PutPixel(0, 0, 10); }, "PutPixel");
  ExpectGraphicsStop([] { platform::PutBlock(0, 0, 10, 10, 10, 10); }, "PutBlock");
}

TEST_F(GraphicsTest, EveryOperationStopsTheRunBeforeInitGraph) {
  ExpectEveryOperationStops();
  platform::UseHeadlessDisplay();
  platform::DetectGraph(driver_, mode_);
  ExpectEveryOperationStops();  // detection alone starts nothing
  // Reading the framebuffer does not require a started library; before InitGraph it is simply
  // empty.
  EXPECT_EQ(DrawnFramebuffer().width(), 0);
}

TEST_F(GraphicsTest, NoDriverFileInEitherPlace) {
  TempDirectory scratch;
  // InitGraph also looks in the current directory, so that has to be an empty one for the file to
  // be missing in both places.
  WorkingDirectory in_scratch(scratch.path());
  platform::UseHeadlessDisplay();
  Start((scratch.path() / "nowhere").string());
  EXPECT_EQ(driver_, platform::kGrFileNotFound);
  EXPECT_EQ(platform::GraphResult(), platform::kGrFileNotFound);
  ExpectEveryOperationStops();
}

TEST_F(GraphicsTest, AMalformedDriverFile) {
  TempDirectory scratch;
  WorkingDirectory in_scratch(scratch.path());
  std::vector<std::uint8_t> bytes =
      test_support::ReadFileBytes(test_support::BuiltDriverDirectory() / "EGAVGA.BGI");
  // A single flipped bit must be enough for the loader to refuse the file.
  bytes[100] ^= 0x01;
  test_support::WriteFileBytes(scratch.path() / "EGAVGA.BGI", bytes);
  platform::UseHeadlessDisplay();
  // The given directory does not exist, so the damaged copy in the current directory is the one
  // that gets read.
  Start((scratch.path() / "nowhere").string());
  EXPECT_EQ(driver_, platform::kGrInvalidDriver);
  EXPECT_EQ(platform::GraphResult(), platform::kGrInvalidDriver);
  ExpectEveryOperationStops();
}

TEST_F(GraphicsTest, TheDriverFileInTheCurrentDirectoryServes) {
  TempDirectory scratch;
  WorkingDirectory in_scratch(scratch.path());
  fs::copy_file(test_support::BuiltDriverDirectory() / "EGAVGA.BGI", scratch.path() / "EGAVGA.BGI");
  platform::UseHeadlessDisplay();
  Start("c:/gx/dk/bgi");
  EXPECT_EQ(platform::GraphResult(), platform::kGrOk);
  // Would throw ExitStop if the library had not started, so it needs no expectation of its own.
  platform::SetColor(15);
}

TEST_F(GraphicsTest, NoDisplayAtAll) {
  // No video driver SDL can start, and standard output is no terminal.
  ScopedEnvironment no_video("SDL_VIDEODRIVER", "no-such-driver");
  CaptureStandardOutput([&] {
    platform::DetectGraph(driver_, mode_);
    EXPECT_EQ(driver_, platform::kGrNotDetected);
    EXPECT_EQ(platform::GraphResult(), platform::kGrNotDetected);
    // Fresh variables, because driver_ now holds -2 and would be refused for that alone. With a
    // valid VGA request only the missing display can make InitGraph fail.
    std::int16_t driver = platform::kDriverVga;
    std::int16_t mode = platform::kModeVgaHigh;
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    EXPECT_EQ(driver, platform::kGrNotDetected);
    // The read after DetectGraph cleared the result, so this code comes from InitGraph.
    EXPECT_EQ(platform::GraphResult(), platform::kGrNotDetected);
  });
  ExpectEveryOperationStops();
}

}  // namespace
