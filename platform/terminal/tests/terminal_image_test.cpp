// The picture as an image the terminal draws: the sixel stream and the
// kitty commands decoded back (by the test plumbing's own decoders) to every
// pixel of the screen, at 1:1 and enlarged.
#include "platform/terminal/terminal_image.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/framebuffer/framebuffer.h"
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
        platform::terminal::SixelImage(screen, kPalette, c.scale), &problem);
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
  const std::string stream = platform::terminal::SixelImage(screen, kPalette, 1);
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

TEST(TerminalSixelTest, AStripShowsNoMoreThanTheImageHas) {
  const Framebuffer screen = Screen(10, 8, Fill::kRandom);
  const auto picture =
      test_support::DecodeSixel(platform::terminal::SixelStrip(screen, kPalette, 2, 10, 50));
  ASSERT_TRUE(picture.has_value());
  EXPECT_EQ(picture->width, 20);
  EXPECT_EQ(picture->height, 6) << "rows 10 to 15 of the 16";
}

TEST(TerminalKittyTest, DecodesToTheScreenInExactColours) {
  for (const ImageCase& c : kCases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                 std::to_string(c.scale));
    const Framebuffer screen = Screen(c.width, c.height, c.fill);
    std::string problem;
    const auto picture = test_support::DecodeKitty(
        platform::terminal::KittyImage(screen, kPalette, c.scale, 77), &problem);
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
  const std::string stream = platform::terminal::KittyImage(screen, kPalette, 1, 5);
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

TEST(TerminalKittyTest, AStripIsItsRowsOfTheImageExactlyWhereverItCutsTheScreensRows) {
  const Framebuffer screen = Screen(17, 12, Fill::kRandom);
  struct Case {
    int scale, first_row, rows, height;  // height: the strip's, cut at the image's end
  };
  for (const Case c : {Case{1, 0, 5, 5}, Case{2, 4, 6, 6}, Case{3, 7, 13, 13}, Case{3, 30, 13, 6},
                       Case{2, 23, 9, 1}}) {
    SCOPED_TRACE(std::to_string(c.scale) + ": " + std::to_string(c.first_row) + "+" +
                 std::to_string(c.rows));
    std::string problem;
    const auto strip = test_support::DecodeKitty(
        platform::terminal::KittyStrip(screen, kPalette, c.scale, c.first_row, c.rows, 9),
        &problem);
    ASSERT_TRUE(strip.has_value()) << problem;
    EXPECT_EQ(strip->keys.at("i"), "9");
    ASSERT_EQ(strip->image.width, 17 * c.scale);
    ASSERT_EQ(strip->image.height, c.height);
    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < strip->image.width; ++x) {
        wrong +=
            strip->image.At(x, y) != kPalette[screen.At(x / c.scale, (c.first_row + y) / c.scale)];
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// The sixel image of a frame: after the first, only the character rows that
// changed, placed on their row of the picture.
TEST(TerminalImagePictureTest, ASixelFrameSendsOnlyTheRowsThatChanged) {
  Framebuffer screen = Screen(640, 480, Fill::kStripes);
  platform::terminal::ImagePicture picture(platform::terminal::Graphics::kSixel, 1);
  // Cells 13 pixels high: 37 rows of image and the cursor's row below.
  const std::string first = picture.Frame(screen, kPalette, 1, 13, true);
  EXPECT_EQ(picture.rows(), 38);
  EXPECT_NE(first.find("\x1b[37A\r\x1bP0;1q\"1;1;640;480"), std::string::npos);
  EXPECT_EQ(picture.Frame(screen, kPalette, 1, 13, true), "") << "nothing changed";

  // Pixels in image rows 200 and 210: character row 15 (rows 195 to 207) and 16.
  screen.Set(5, 200, 15);
  screen.Set(600, 210, 15);
  const std::string frame = picture.Frame(screen, kPalette, 1, 13, true);
  const std::string place =
      "\x1b"
      "8\x1b[22A\r";  // from the row below: 37 - 15
  ASSERT_EQ(frame.substr(0, place.size()), place);
  ASSERT_TRUE(
      frame.ends_with("\x1b\\\x1b"
                      "8"));
  std::string problem;
  const auto strip = test_support::DecodeSixel(
      frame.substr(place.size(), frame.size() - place.size() - 2), &problem);
  ASSERT_TRUE(strip.has_value()) << problem;
  ASSERT_EQ(strip->width, 640);
  ASSERT_EQ(strip->height, 26);
  int wrong = 0;
  for (int y = 0; y < 26; ++y) {
    for (int x = 0; x < 640; ++x) wrong += strip->At(x, y) != screen.At(x, 195 + y);
  }
  EXPECT_EQ(wrong, 0);

  // The last rows: the strip ends with the image.
  screen.Set(0, 479, 15);
  const std::string last = picture.Frame(screen, kPalette, 1, 13, true);
  EXPECT_NE(last.find("\x1b[1A\r\x1bP0;1q\"1;1;640;12"), std::string::npos)
      << "row 36: image rows 468 to 479";
}

// The kitty picture: one image per character row, and after the first
// frame only the rows that changed sent again, each under its row's id.
TEST(TerminalImagePictureTest, AKittyFrameSendsOnlyTheRowsThatChanged) {
  Framebuffer screen = Screen(640, 480, Fill::kStripes);
  platform::terminal::ImagePicture picture(platform::terminal::Graphics::kKitty, 100);
  const std::string first = picture.Frame(screen, kPalette, 1, 13, true);
  ASSERT_EQ(picture.rows(), 38);
  const auto commands = [](const std::string& bytes) {
    std::vector<std::string> ids;
    for (std::size_t at = bytes.find("a=T,f=100,i="); at != std::string::npos;
         at = bytes.find("a=T,f=100,i=", at + 1)) {
      ids.push_back(bytes.substr(at + 12, bytes.find(',', at + 12) - at - 12));
    }
    return ids;
  };
  const std::vector<std::string> all = commands(first);
  ASSERT_EQ(all.size(), 37u);
  EXPECT_EQ(all.front(), "100");
  EXPECT_EQ(all.back(), "136");
  // Row 15 of the image, placed from the row below: 37 - 15 rows up.
  screen.Set(5, 200, 15);
  const std::string frame = picture.Frame(screen, kPalette, 1, 13, true);
  EXPECT_EQ(commands(frame), std::vector<std::string>{"115"});
  const std::string place =
      "\x1b"
      "8\x1b[22A\r";
  ASSERT_EQ(frame.substr(0, place.size()), place);
  ASSERT_TRUE(
      frame.ends_with("\x1b\\\x1b"
                      "8"));
  std::string problem;
  const auto strip = test_support::DecodeKitty(
      frame.substr(place.size(), frame.size() - place.size() - 2), &problem);
  ASSERT_TRUE(strip.has_value()) << problem;
  ASSERT_EQ(strip->image.height, 13);
  EXPECT_EQ(strip->image.At(5, 200 - 195), kPalette[15]);
  EXPECT_LT(frame.size() * 10, first.size()) << "a row costs a fraction of the picture";
  // Taken away: every row's image deleted.
  const std::string erased = picture.Erase();
  EXPECT_NE(erased.find("a=d,d=I,i=100,"), std::string::npos);
  EXPECT_NE(erased.find("a=d,d=I,i=136,"), std::string::npos);
  EXPECT_EQ(erased.find("i=137,"), std::string::npos);
}

}  // namespace
