// The terminal display's rendering, framebuffer in and bytes out: the
// colour choice, the fit to the terminal, the area averaging and the frames
// that redraw only what changed.
#include "platform/terminal/terminal_picture.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/framebuffer/framebuffer.h"
#include "test_support/palette.h"

namespace {

using platform::Framebuffer;
using platform::Rgb;
using platform::terminal::ColourMode;
using platform::terminal::FitLayout;
using platform::terminal::Layout;
using platform::terminal::Picture;

constexpr platform::Palette kEga = test_support::kStandardPalette;

// Escapes shown readably in failure messages.
std::string Visible(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\x1b') {
      out += "\\e";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}
#define EXPECT_BYTES(actual, expected) EXPECT_EQ(Visible(actual), Visible(expected))

TEST(TerminalColourTest, ModeFollowsWhatTheTerminalAnnounces) {
  struct Case {
    const char* colorterm;
    const char* term;
    ColourMode mode;
  };
  const Case cases[] = {
      {"truecolor", "xterm-256color", ColourMode::kTrueColour},
      {"24bit", "xterm", ColourMode::kTrueColour},
      {nullptr, "xterm-direct", ColourMode::kTrueColour},
      {nullptr, "tmux-256color", ColourMode::k256},
      {"", "screen-256color", ColourMode::k256},
      {"yes", "xterm", ColourMode::k256},
      {nullptr, "mlterm", ColourMode::k256},
      {nullptr, "xterm-16color", ColourMode::k16},
      {nullptr, "xterm-color", ColourMode::k16},
      {nullptr, "screen", ColourMode::k16},
      {nullptr, "vt100", ColourMode::k16},
      {nullptr, "linux", ColourMode::k16},
      {nullptr, nullptr, ColourMode::k16},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::terminal::ColourModeFor(c.colorterm, c.term), c.mode)
        << (c.colorterm ? c.colorterm : "-") << " " << (c.term ? c.term : "-");
  }
}

TEST(TerminalColourTest, PaletteColoursMapToTheirNearestFallbacks) {
  struct Case {
    int colour;
    int xterm256;
    int ansi16;
  };
  const Case cases[] = {
      {0, 16, 0},     // black: the cube's black, not the terminal's own colour 0
      {1, 19, 4},     // blue
      {6, 130, 3},    // brown
      {7, 248, 7},    // light grey: the ramp's 168
      {8, 240, 8},    // dark grey: the ramp's 88
      {10, 83, 10},   // light green
      {14, 227, 11},  // yellow
      {15, 231, 15},  // white
  };
  for (const Case& c : cases) {
    const Rgb rgb = kEga[static_cast<std::size_t>(c.colour)];
    EXPECT_EQ(platform::terminal::Nearest256(rgb), c.xterm256) << c.colour;
    EXPECT_EQ(platform::terminal::Nearest16(rgb), c.ansi16) << c.colour;
  }
  EXPECT_EQ(platform::terminal::Nearest256({188, 188, 188}), 250);
  EXPECT_EQ(platform::terminal::Nearest16({188, 188, 188}), 7);
}

TEST(TerminalLayoutTest, PixelForPixelWhenItFitsOtherwiseScaledKeepingShape) {
  struct Case {
    int columns, rows;
    int width, height;
  };
  const Case cases[] = {
      {502, 179, 502, 358},                // just large enough
      {600, 300, 502, 358},                // larger: still one cell column per pixel
      {501, 179, 501, 357},                // one column short: limited by the width
      {502, 178, 499, 356},                // one row short: limited by the height
      {251, 90, 251, 179},                 // half size
      {80, 24, 67, 48},     {0, 0, 1, 1},  // no size known: the smallest picture
  };
  for (const Case& c : cases) {
    const Layout layout = FitLayout(502, 358, c.columns, c.rows);
    EXPECT_EQ(layout.width, c.width) << c.columns << "x" << c.rows;
    EXPECT_EQ(layout.height, c.height) << c.columns << "x" << c.rows;
    EXPECT_LE(layout.rows(), std::max(c.rows, 1));
  }
}

TEST(TerminalResampleTest, DitheredBlocksShowAsTheirGrey) {
  // Two 2x2 blocks: black and white; dark and light grey. Then one solid.
  Framebuffer fb(6, 2);
  const int colours[2][6] = {{0, 15, 8, 7, 10, 10}, {15, 0, 7, 8, 10, 10}};
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 6; ++x) fb.Set(x, y, static_cast<std::uint8_t>(colours[y][x]));
  }
  const std::vector<Rgb> half = platform::terminal::Resample(fb, kEga, Layout{6, 2, 3, 1});
  ASSERT_EQ(half.size(), 3u);
  EXPECT_EQ(half[0], (Rgb{188, 188, 188}));  // the grey the eye sees, not 128
  EXPECT_EQ(half[1], (Rgb{136, 136, 136}));
  EXPECT_EQ(half[2], kEga[10]) << "one colour stays exactly that colour";
}

TEST(TerminalResampleTest, FractionalScalesWeighPartlyCoveredPixels) {
  // White, black, white shrunk to two pixels: each takes one white pixel and
  // half the black one.
  Framebuffer fb(3, 1);
  fb.Set(0, 0, 15);
  fb.Set(2, 0, 15);
  const std::vector<Rgb> two = platform::terminal::Resample(fb, kEga, Layout{3, 1, 2, 1});
  EXPECT_EQ(two[0], (Rgb{213, 213, 213}));
  EXPECT_EQ(two[1], (Rgb{213, 213, 213}));
  const std::vector<Rgb> same = platform::terminal::Resample(fb, kEga, Layout{3, 1, 3, 1});
  EXPECT_EQ(same[1], kEga[0]);
  EXPECT_EQ(same[2], kEga[15]);
}

// A 3 x 4 screen: two character rows of three cells.
//   15  0 15
//   15  0  0
//   10 10 10
//    0  0  0
Framebuffer SmallScreen() {
  Framebuffer fb(3, 4);
  fb.Set(0, 0, 15);
  fb.Set(2, 0, 15);
  fb.Set(0, 1, 15);
  for (int x = 0; x < 3; ++x) fb.Set(x, 2, 10);
  return fb;
}

const std::string kMakeRoom =
    "\r\n\x1b"
    "7\x1b[?25l";  // one line below, saved, cursor hidden
const std::string kDone =
    "\x1b[0m\x1b"
    "8";  // colours reset, back to the last row

TEST(TerminalPictureTest, FirstFrameMakesRoomAndDrawsEveryRowInEachColourMode) {
  struct Case {
    ColourMode mode;
    std::string first_row;
    std::string second_row;
  };
  const Case cases[] = {
      {ColourMode::kTrueColour,
       "\x1b[48;2;255;255;255m \x1b[48;2;0;0;0m \x1b[38;2;255;255;255m\xE2\x96\x80",
       "\x1b[38;2;85;255;85;48;2;0;0;0m\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80"},
      {ColourMode::k256, "\x1b[48;5;231m \x1b[48;5;16m \x1b[38;5;231m\xE2\x96\x80",
       "\x1b[38;5;83;48;5;16m\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80"},
      {ColourMode::k16, "\x1b[107m \x1b[40m \x1b[97m\xE2\x96\x80",
       "\x1b[92;40m\xE2\x96\x80\xE2\x96\x80\xE2\x96\x80"},
  };
  for (const Case& c : cases) {
    Picture picture(c.mode, 502, 358);
    const std::string frame = picture.Frame(SmallScreen(), kEga, 80, 24, true);
    std::string expected = kMakeRoom;
    expected += "\x1b[1A\r";
    expected += c.first_row;
    expected += "\x1b[1B\r";
    expected += c.second_row;
    expected += kDone;
    EXPECT_BYTES(frame, expected);
  }
}

TEST(TerminalPictureTest, LaterFramesWriteOnlyTheChangedCells) {
  Picture picture(ColourMode::kTrueColour, 502, 358);
  Framebuffer fb = SmallScreen();
  (void)picture.Frame(fb, kEga, 80, 24, true);
  EXPECT_BYTES(picture.Frame(fb, kEga, 80, 24, false), "");
  EXPECT_BYTES(picture.Frame(fb, kEga, 80, 24, true), "") << "drawn on, but nothing differs";

  // The middle cell of the last row: from the rest position, one step right.
  fb.Set(1, 3, 10);
  EXPECT_BYTES(picture.Frame(fb, kEga, 80, 24, true), "\r\x1b[1C\x1b[48;2;85;255;85m " + kDone);

  // Both ends of the first row: the span between them is written whole.
  fb.Set(0, 0, 0);
  fb.Set(2, 1, 15);
  EXPECT_BYTES(picture.Frame(fb, kEga, 80, 24, true),
               "\x1b[1A\r\x1b[38;2;0;0;0;48;2;255;255;255m\xE2\x96\x80\x1b[48;2;0;0;0m "
               "\x1b[48;2;255;255;255m " +
                   kDone);
}

TEST(TerminalPictureTest, ANewTerminalSizeDrawsThePictureAfreshInItsPlace) {
  Picture picture(ColourMode::kTrueColour, 502, 358);
  const Framebuffer fb = SmallScreen();
  (void)picture.Frame(fb, kEga, 80, 24, true);
  // Two columns and one row: the 3 x 4 screen shrinks to one cell, whose
  // upper half averages three white and three black pixels and whose lower
  // half three light green and three black ones.
  EXPECT_BYTES(picture.Frame(fb, kEga, 2, 1, false),
               std::string("\x1b"
                           "8\x1b[1A\r\x1b[J") +
                   "\r\x1b"
                   "7\x1b[?25l" +
                   "\r\x1b[38;2;188;188;188;48;2;60;188;60m\xE2\x96\x80" + kDone);
  EXPECT_EQ(picture.layout(), (Layout{3, 4, 1, 2}));
}

TEST(TerminalPictureTest, LeavingPutsTheCursorBelowAndANewDrawingStartsAnotherPicture) {
  Picture picture(ColourMode::k16, 502, 358);
  Framebuffer fb = SmallScreen();
  (void)picture.Frame(fb, kEga, 80, 24, true);
  EXPECT_BYTES(picture.Leave(),
               "\x1b"
               "8\x1b[0m\r\n\x1b[?25h");
  EXPECT_BYTES(picture.Leave(), "") << "only once";
  EXPECT_BYTES(picture.Frame(fb, kEga, 80, 24, false), "") << "nothing new to show";
  EXPECT_BYTES(picture.Frame(fb, kEga, 100, 30, false), "") << "nor after a resize";
  fb.Set(1, 1, 15);
  const std::string again = picture.Frame(fb, kEga, 80, 24, true);
  EXPECT_EQ(again.substr(0, kMakeRoom.size()), kMakeRoom);
  EXPECT_TRUE(picture.shown());
}

TEST(TerminalPictureTest, TheUsedAreaOfTheScreenIsShownPixelForPixel) {
  // The full screen on a terminal just large enough: 502 cells a row, 179
  // rows and one below them, and nothing right of x 501 or below y 357 counts.
  Framebuffer fb(640, 480);
  fb.Set(501, 357, 15);
  fb.Set(502, 0, 15);
  fb.Set(0, 358, 15);
  Picture picture(ColourMode::kTrueColour, 502, 358);
  const std::string frame = picture.Frame(fb, kEga, 502, 180, true);
  EXPECT_EQ(picture.layout(), (Layout{502, 358, 502, 358}));
  EXPECT_EQ(frame.substr(0, 1 + 178), "\r" + std::string(178, '\n'));
  // The one white pixel: the lower half of the last cell of the last row.
  const std::string last_cell = "\x1b[38;2;0;0;0;48;2;255;255;255m\xE2\x96\x80" + kDone;
  EXPECT_EQ(frame.substr(frame.size() - last_cell.size()), last_cell);
  std::size_t white = 0;
  for (std::size_t at = frame.find("255;255;255"); at != std::string::npos;
       at = frame.find("255;255;255", at + 1)) {
    ++white;
  }
  EXPECT_EQ(white, 1u);
}

TEST(TerminalPictureTest, APictureNeverTakesTheLastRow) {
  // Filling every row, the picture would lose its top row when the cursor
  // goes below it at the end: a terminal of 179 rows shows it scaled down.
  Framebuffer fb(640, 480);
  Picture picture(ColourMode::kTrueColour, 502, 358);
  (void)picture.Frame(fb, kEga, 502, 179, true);
  EXPECT_EQ(picture.layout().rows(), 178);
  EXPECT_LT(picture.layout().width, 502);
  for (const int rows : {2, 10, 24, 60}) {
    Picture small(ColourMode::kTrueColour, 502, 358);
    (void)small.Frame(fb, kEga, 1000, rows, true);
    EXPECT_EQ(small.layout().rows(), rows - 1) << rows << " rows";
  }
}

}  // namespace

namespace {

TEST(TerminalPictureTest, AScaledPictureRedrawsOnlyTheRowsReadingAChangedPixel) {
  // 8 x 8 pixels on a terminal of 4 x 3 cells (a picture of two rows and
  // the line below): each cell half averages a 2 x 2 block, so pixel (0, 7)
  // is read by the second character row only.
  Framebuffer fb(8, 8);
  Picture picture(ColourMode::kTrueColour, 502, 358);
  (void)picture.Frame(fb, kEga, 4, 3, true);
  ASSERT_EQ(picture.layout(), (Layout{8, 8, 4, 4}));
  fb.Set(0, 7, 15);
  // One white pixel in four: a quarter of the light, which looks like 137.
  EXPECT_BYTES(picture.Frame(fb, kEga, 4, 3, true),
               "\r\x1b[38;2;0;0;0;48;2;137;137;137m\xE2\x96\x80" + kDone);
  fb.Set(7, 0, 15);
  EXPECT_BYTES(picture.Frame(fb, kEga, 4, 3, true),
               "\x1b[1A\r\x1b[3C\x1b[38;2;137;137;137;48;2;0;0;0m\xE2\x96\x80" + kDone);
}

}  // namespace
