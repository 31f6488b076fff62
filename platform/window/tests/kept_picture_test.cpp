// The message that hands a run's last picture to the window that keeps it.
#include "kept_picture.h"

#include <gtest/gtest.h>

#include <string>

namespace platform::window {
namespace {

// Width and height differ, and the pixels run from 0 to 14 without a repeat, so swapped axes or a
// shifted row would show up in a comparison.
KeptPicture SmallPicture() {
  KeptPicture picture;
  picture.screen = Framebuffer(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x)
      picture.screen.Set(x, y, static_cast<std::uint8_t>((x + 5 * y) % 16));
  }
  for (int i = 0; i < kPaletteSize; ++i) {
    // Red, green and blue differ in every entry, so channels in the wrong order cannot compare
    // equal.
    picture.palette[static_cast<std::size_t>(i)] =
        Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 0x80};
  }
  // The negative x checks that the sign survives the message.
  picture.place = WindowPlace{-20, 7, 1280, 960};
  return picture;
}

TEST(KeptPictureTest, AMessageGivesBackThePictureItWasMadeOf) {
  const KeptPicture picture = SmallPicture();
  const auto decoded = DecodeKeptPicture(EncodeKeptPicture(picture));
  // Stops the test here, since the lines below dereference the optional.
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->screen, picture.screen);
  EXPECT_EQ(decoded->palette, picture.palette);
  EXPECT_EQ(decoded->place, picture.place);
}

TEST(KeptPictureTest, AnythingElseIsRefused) {
  const std::string good = EncodeKeptPicture(SmallPicture());
  const std::size_t place_at = std::string("diffraction-picture 1\n").size();
  // The place is four 4-byte numbers: x at +0, y at +4, width at +8, height at +12.
  const std::size_t size_at = place_at + 16;
  // After 4 bytes of screen size come 16 colours of 3 bytes, so the pixels start at 22 + 16 + 4 +
  // 48 = 90.
  const std::size_t pixels_at = size_at + 4 + 48;
  struct Case {
    const char* name;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"the header cut short", good.substr(0, pixels_at - 1)},
      {"one pixel missing", good.substr(0, good.size() - 1)},
      {"one byte too many", good + '\0'},
      {"another name", "x" + good.substr(1)},
  };
  const auto changed = [&good](std::size_t at, char value) {
    std::string bytes = good;
    bytes[at] = value;
    return bytes;
  };
  // The fifth pixel goes from 4 to 16, the first value past the last palette index, 15.
  cases.push_back({"a pixel beyond the palette", changed(pixels_at + 4, 16)});
  cases.push_back({"a screen of width 0", changed(size_at, 0)});
  cases.push_back({"a window of width 0", [&] {
                     std::string bytes = good;
                     // Width 1280 is 0x500, so all four bytes are cleared, not just the lowest.
                     bytes.replace(place_at + 8, 4, std::string(4, '\0'));
                     return bytes;
                   }()});
  cases.push_back({"a window of negative height", [&] {
                     std::string bytes = good;
                     // Four 0xFF bytes read as -1 in either byte order.
                     bytes.replace(place_at + 12, 4, std::string(4, '\xFF'));
                     return bytes;
                   }()});
  for (const Case& c : cases) EXPECT_FALSE(DecodeKeptPicture(c.bytes).has_value()) << c.name;
}

}  // namespace
}  // namespace platform::window
