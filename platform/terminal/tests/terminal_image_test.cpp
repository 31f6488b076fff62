// The picture as an image the terminal draws: the sixel stream and the
// kitty commands decoded back (by the test plumbing's own decoders) to every
// pixel of the screen, at 1:1 and enlarged.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/screen/framebuffer.h"
#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_sixel.h"
#include "test_support/palette.h"
#include "test_support/terminal_images.h"

namespace {

using platform::Framebuffer;
constexpr platform::Palette kPalette = test_support::kStandardPalette;

enum class Fill { kRandom, kCheckers, kOneColour, kStripes };

Framebuffer Screen(int width, int height, Fill fill) {
  Framebuffer screen(width, height);
  std::mt19937 random(20);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int colour = 0;
      switch (fill) {
        case Fill::kRandom:
          colour = static_cast<int>(random() % 16);
          break;
        case Fill::kCheckers:
          colour = (x + y) % 2 == 0 ? 15 : 1;
          break;
        case Fill::kOneColour:
          colour = 9;
          break;
        case Fill::kStripes:
          colour = (x / 3) % 16;  // runs long enough to be written as repeats
          break;
      }
      screen.Set(x, y, static_cast<std::uint8_t>(colour));
    }
  }
  return screen;
}

struct ImageCase {
  int width;
  int height;
  Fill fill;
  int scale;
};

constexpr ImageCase kCases[] = {
    {7, 13, Fill::kRandom, 1},     // a last band of one row
    {17, 12, Fill::kRandom, 2},    // columns and rows repeated
    {64, 30, Fill::kCheckers, 1},  // every sixel a different one from its neighbour
    {40, 6, Fill::kOneColour, 3},  // one run per band
    {96, 11, Fill::kStripes, 1},  {1, 1, Fill::kRandom, 1},
};

TEST(TerminalSixelTest, DecodesToEveryPixelsPaletteIndex) {
  for (const ImageCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.scale));
    const Framebuffer screen = Screen(c.width, c.height, c.fill);
    std::string problem;
    const auto picture = test_support::DecodeSixel(
        platform::terminal::SixelImage(screen, kPalette, c.width, c.height, c.scale), &problem);
    ASSERT_TRUE(picture.has_value()) << problem;
    ASSERT_EQ(picture->width, c.width * c.scale);
    ASSERT_EQ(picture->height, c.height * c.scale);
    int wrong = 0;
    for (int y = 0; y < picture->height; ++y) {
      for (int x = 0; x < picture->width; ++x) {
        if (picture->At(x, y) != screen.At(x / c.scale, y / c.scale)) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels whose register is not their palette index";
  }
}

TEST(TerminalSixelTest, SetsThe16RegistersOnceInPercent) {
  const Framebuffer screen = Screen(20, 20, Fill::kRandom);
  const std::string stream = platform::terminal::SixelImage(screen, kPalette, 20, 20, 1);
  const auto picture = test_support::DecodeSixel(stream);
  ASSERT_TRUE(picture.has_value());
  ASSERT_EQ(picture->colours.size(), 16u);
  for (int i = 0; i < 16; ++i) {
    const platform::Rgb rgb = kPalette[static_cast<std::size_t>(i)];
    // 0x55 is 33.3 %, 0xAA 66.7 %: the nearest whole percent.
    const auto percent = [](int v) { return v == 0 ? 0 : v == 0x55 ? 33 : v == 0xAA ? 67 : 100; };
    const std::array<int, 3> expected = {percent(rgb.r), percent(rgb.g), percent(rgb.b)};
    EXPECT_EQ(picture->colours.at(i), expected) << "register " << i;
  }
  // Each register is defined once, before the data.
  std::size_t definitions = 0;
  for (std::size_t at = stream.find(";2;"); at != std::string::npos;
       at = stream.find(";2;", at + 1)) {
    ++definitions;
  }
  EXPECT_EQ(definitions, 16u);
}

TEST(TerminalSixelTest, ShowsNoMoreThanTheScreenHas) {
  const Framebuffer screen = Screen(10, 8, Fill::kRandom);
  const auto picture =
      test_support::DecodeSixel(platform::terminal::SixelImage(screen, kPalette, 50, 50, 1));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 10);
  EXPECT_EQ(picture->height, 8);
}

TEST(TerminalKittyTest, DecodesToTheScreenInExactColours) {
  for (const ImageCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.scale));
    const Framebuffer screen = Screen(c.width, c.height, c.fill);
    std::string problem;
    const auto picture = test_support::DecodeKitty(
        platform::terminal::KittyImage(screen, kPalette, c.width, c.height, c.scale, 77), &problem);
    ASSERT_TRUE(picture.has_value()) << problem;
    EXPECT_EQ(picture->keys.at("i"), "77");
    EXPECT_EQ(picture->keys.at("q"), "2") << "an answer would reach the keyboard";
    EXPECT_EQ(picture->keys.at("C"), "1") << "the cursor must stay";
    ASSERT_EQ(picture->image.width, c.width * c.scale);
    ASSERT_EQ(picture->image.height, c.height * c.scale);
    int wrong = 0;
    for (int y = 0; y < picture->image.height; ++y) {
      for (int x = 0; x < picture->image.width; ++x) {
        if (picture->image.At(x, y) != kPalette[screen.At(x / c.scale, y / c.scale)]) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

TEST(TerminalKittyTest, ALargePictureGoesInPiecesOfAtMost4096) {
  // Random pixels barely compress: 640 x 480 of them take many pieces.
  const Framebuffer screen = Screen(640, 480, Fill::kRandom);
  const std::string stream = platform::terminal::KittyImage(screen, kPalette, 640, 480, 1, 5);
  std::size_t pieces = 0;
  for (std::size_t at = stream.find("\x1b_G"); at != std::string::npos;
       at = stream.find("\x1b_G", at + 1)) {
    const std::size_t end = stream.find("\x1b\\", at);
    const std::size_t data = stream.find(';', at);
    ASSERT_LT(data, end);
    EXPECT_LE(end - data - 1, 4096u);
    ++pieces;
  }
  EXPECT_GT(pieces, 10u);
  EXPECT_TRUE(test_support::DecodeKitty(stream).has_value());
}

}  // namespace
