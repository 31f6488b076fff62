// Drawing into a plain framebuffer: corners and edges included, everything
// outside clipped, colours taken modulo 16.
#include "platform/framebuffer/framebuffer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <climits>
#include <string>

namespace {

using platform::Framebuffer;

// Every pixel inside [x1..x2] x [y1..y2] has colour inside, all others outside.
::testing::AssertionResult OnlyBox(const Framebuffer& fb, int x1, int y1, int x2, int y2,
                                   int inside, int outside = 0) {
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) {
      const bool in = x >= x1 && x <= x2 && y >= y1 && y <= y2;
      const int want = in ? inside : outside;
      if (fb.At(x, y) != want) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is "
                                             << int{fb.At(x, y)} << ", expected " << want;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

std::string Picture(const Framebuffer& fb) {
  std::string rows;
  for (int y = 0; y < fb.height(); ++y) {
    for (int x = 0; x < fb.width(); ++x) rows += fb.At(x, y) == 0 ? '.' : '#';
    rows += '\n';
  }
  return rows;
}

TEST(FramebufferTest, StartsBlackAndIgnoresPixelsOutside) {
  Framebuffer fb(4, 3);
  EXPECT_TRUE(OnlyBox(fb, 0, 0, -1, -1, 0));
  for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {4, 0}, {0, 3}, {INT_MIN, INT_MAX}}) {
    fb.Set(x, y, 15);
    EXPECT_EQ(fb.At(x, y), 0);
  }
  EXPECT_TRUE(OnlyBox(fb, 0, 0, -1, -1, 0));
  EXPECT_EQ(Framebuffer(-5, 7).pixels().size(), 0u);
}

long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

TEST(FramebufferTest, ALargeScreenTouchesOnlyThePagesDrawnOn) {
  // 64 MB, always fresh pages of the system: cleared by being new, not
  // by a write to each of its 16,384 pages.
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's allocator writes the shadow of every page it hands out";
#endif
  const long before = MinorFaults();
  Framebuffer fb(8192, 8192);
  fb.Set(100, 100, 7);
  fb.Set(8000, 8000, 9);
  const long faults = MinorFaults() - before;
  EXPECT_LT(faults, 200) << "pages touched making the screen";
  EXPECT_EQ(fb.At(100, 100), 7);
  EXPECT_EQ(fb.At(8000, 8000), 9);
  EXPECT_EQ(fb.At(4000, 4000), 0);
  EXPECT_EQ(fb.At(8191, 8191), 0);
}

TEST(FramebufferTest, FilledRectangleIncludesBothCornersInEitherOrder) {
  struct Case {
    int x1, y1, x2, y2;
  };
  for (const Case c : {Case{2, 3, 5, 6}, Case{5, 6, 2, 3}, Case{5, 3, 2, 6}, Case{4, 4, 4, 4}}) {
    Framebuffer fb(10, 10);
    platform::FillRect(fb, c.x1, c.y1, c.x2, c.y2, 15);
    EXPECT_TRUE(OnlyBox(fb, std::min(c.x1, c.x2), std::min(c.y1, c.y2), std::max(c.x1, c.x2),
                        std::max(c.y1, c.y2), 15))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST(FramebufferTest, FilledRectangleIsClippedAtEveryEdge) {
  struct Case {
    int x1, y1, x2, y2;
    int left, top, right, bottom;  // what remains on a 10 x 8 framebuffer
  };
  const Case cases[] = {
      {-3, -3, 2, 2, 0, 0, 2, 2},   {7, 5, 20, 20, 7, 5, 9, 7},
      {-5, 3, 15, 4, 0, 3, 9, 4},   {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0, 9, 7},
      {10, 0, 12, 7, 0, 0, -1, -1},  // wholly right of the screen
      {0, -9, 9, -1, 0, 0, -1, -1},  // wholly above it
  };
  for (const Case& c : cases) {
    Framebuffer fb(10, 8);
    platform::FillRect(fb, c.x1, c.y1, c.x2, c.y2, 7);
    EXPECT_TRUE(OnlyBox(fb, c.left, c.top, c.right, c.bottom, 7))
        << c.x1 << "," << c.y1 << " " << c.x2 << "," << c.y2;
  }
}

TEST(FramebufferTest, OutlineHasCornersAndEdgesAndHollowInside) {
  Framebuffer fb(8, 6);
  platform::DrawRectOutline(fb, 1, 1, 6, 4, 15);
  EXPECT_EQ(Picture(fb),
            "........\n"
            ".######.\n"
            ".#....#.\n"
            ".#....#.\n"
            ".######.\n"
            "........\n");
}

TEST(FramebufferTest, OutlineOfThinRectanglesAndOutlinesCutByTheEdge) {
  Framebuffer line(6, 3);
  platform::DrawRectOutline(line, 4, 1, 1, 1, 15);  // one row high, corners swapped
  EXPECT_EQ(Picture(line), "......\n.####.\n......\n");

  Framebuffer cut(6, 4);
  platform::DrawRectOutline(cut, -2, 1, 3, 9, 15);  // left and bottom edges fall off
  EXPECT_EQ(Picture(cut),
            "......\n"
            "####..\n"
            "...#..\n"
            "...#..\n");
}

TEST(FramebufferTest, ColoursAreTakenModuloSixteen) {
  Framebuffer fb(3, 1);
  platform::FillRect(fb, 0, 0, 0, 0, 16 + 7);
  platform::FillRect(fb, 1, 0, 1, 0, -1);
  EXPECT_EQ(fb.At(0, 0), 7);
  EXPECT_EQ(fb.At(1, 0), 15);
}

platform::Font TestFont() {
  platform::Font font;
  // 'A' is a box with a mark in its top-left corner; every other code blank.
  font.glyphs['A'] = {0xFF, 0xC1, 0x81, 0x81, 0x81, 0x81, 0x81, 0xFF};
  return font;
}

TEST(FramebufferTest, TextCellsAdvanceEightPixelsAndDrawOnlyInk) {
  Framebuffer fb(26, 10);
  platform::FillRect(fb, 0, 0, 25, 9, 8);  // paper already there stays
  platform::DrawText(fb, TestFont(), 1, 1, "A A", 15);
  for (const int left : {1, 17}) {
    EXPECT_EQ(fb.At(left, 1), 15);
    EXPECT_EQ(fb.At(left + 7, 8), 15);
    EXPECT_EQ(fb.At(left + 1, 2), 15);  // the corner mark
    EXPECT_EQ(fb.At(left + 2, 2), 8);   // inside the box: paper
  }
  EXPECT_EQ(fb.At(9, 1), 8);  // the blank's cell
  EXPECT_EQ(fb.At(0, 0), 8);
}

TEST(FramebufferTest, TextIsClippedGlyphByGlyphAtEveryEdge) {
  const platform::Font font = TestFont();
  Framebuffer fb(10, 6);
  platform::DrawText(fb, font, -4, -3, "AAAA", 15);
  // The first cell starts 4 columns left of the screen and 3 rows above it:
  // its right half shows, then the second cell up to the right edge.
  EXPECT_EQ(Picture(fb),
            "...##.....\n"
            "...##.....\n"
            "...##.....\n"
            "...##.....\n"
            "##########\n"
            "..........\n");

  Framebuffer far(10, 6);
  platform::DrawText(far, font, INT_MAX - 3, INT_MIN, "AAAA", 15);
  platform::DrawText(far, font, INT_MIN, 0, std::string(1000, 'A'), 15);
  EXPECT_TRUE(OnlyBox(far, 0, 0, -1, -1, 0));
}

}  // namespace
