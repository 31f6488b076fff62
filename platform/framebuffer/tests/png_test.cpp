// Screens saved as PNG: exact colours, whole-number scaling, failures
// reported as error numbers and never as half-written files.
#include "platform/framebuffer/png.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/golden_image.h"
#include "test_support/rgb_image.h"

namespace {

namespace fs = std::filesystem;

platform::Palette TestPalette() {
  platform::Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>(i * 3)};
  }
  return palette;
}

TEST(PngTest, EveryPixelBecomesAScaledSquareOfItsColour) {
  test_support::TempDirectory scratch;
  platform::Framebuffer fb(5, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) fb.Set(x, y, static_cast<std::uint8_t>((x + 5 * y) % 16));
  }
  const platform::Palette palette = TestPalette();
  for (const int scale : {1, 3}) {
    const fs::path path = scratch.path() / ("scaled" + std::to_string(scale) + ".png");
    ASSERT_EQ(platform::WritePng(fb, palette, path.string(), scale), 0);
    const auto image = test_support::ReadPng(path);
    ASSERT_TRUE(image.has_value());
    ASSERT_EQ(image->width, 5 * scale);
    ASSERT_EQ(image->height, 3 * scale);
    for (int y = 0; y < image->height; ++y) {
      for (int x = 0; x < image->width; ++x) {
        EXPECT_EQ(image->At(x, y), palette[fb.At(x / scale, y / scale)]) << x << "," << y;
      }
    }
  }
}

TEST(PngTest, AnRgbPictureKeepsEveryPixel) {
  test_support::TempDirectory scratch;
  constexpr int kWidth = 7;
  constexpr int kHeight = 4;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (const int channel : {x * 30, y * 60, 255 - x * y}) {
        rgb.push_back(static_cast<std::uint8_t>(channel));
      }
    }
  }
  std::string bytes;
  ASSERT_EQ(platform::EncodeRgbPng(kWidth, kHeight, rgb, bytes), 0);
  const fs::path path = scratch.path() / "rgb.png";
  test_support::WriteFile(path, bytes);
  const auto image = test_support::ReadPng(path);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * kWidth + x) * 3;
      EXPECT_EQ(image->At(x, y), (platform::Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}))
          << x << "," << y;
    }
  }
  // Sizes that do not match the pixels are refused, and nothing is written.
  std::string untouched = "before";
  EXPECT_EQ(platform::EncodeRgbPng(kWidth, kHeight + 1, rgb, untouched), EINVAL);
  EXPECT_EQ(platform::EncodeRgbPng(0, kHeight, rgb, untouched), EINVAL);
  EXPECT_EQ(untouched, "before");
}

TEST(PngTest, FailuresAreErrorNumbersAndLeaveNoFile) {
  test_support::TempDirectory scratch;
  const platform::Framebuffer fb(4, 4);
  const platform::Palette palette = TestPalette();
  const std::string path = (scratch.path() / "out.png").string();
  EXPECT_EQ(platform::WritePng(fb, palette, path, 0), EINVAL);
  EXPECT_EQ(platform::WritePng(fb, palette, path, 17), EINVAL);
  EXPECT_EQ(platform::WritePng(platform::Framebuffer(), palette, path, 1), EINVAL);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(platform::WritePng(fb, palette, (scratch.path() / "no" / "x.png").string(), 1), ENOENT);
  EXPECT_EQ(platform::WritePng(fb, palette, scratch.path().string(), 1), EISDIR);
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// The screenshot's writer: a device is written straight and stays; a file
// reached through a symlink is replaced, the link kept, with the file's mode.
TEST(PngTest, ADeviceIsWrittenStraightAndALinkedFileReplacedInItsPlace) {
  test_support::TempDirectory scratch;
  const platform::Framebuffer fb(4, 4);
  const platform::Palette palette = TestPalette();
  // A full device of our own: writing fails with ENOSPC, and the node stays.
  const fs::path full = scratch.path() / "full";
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    EXPECT_EQ(platform::WritePng(fb, palette, full.string(), 1), ENOSPC);
    EXPECT_TRUE(fs::is_character_file(full));
    fs::remove(full);
  }
  const fs::path real = scratch.path() / "real.png";
  test_support::WriteFile(real, "old");
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  fs::create_symlink("real.png", scratch.path() / "link.png");
  ASSERT_EQ(platform::WritePng(fb, palette, (scratch.path() / "link.png").string(), 2), 0);
  EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.png"));
  const auto image = test_support::ReadPng(real);
  ASSERT_TRUE(image.has_value());
  EXPECT_EQ(image->width, 8);
  EXPECT_EQ(fs::status(real).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.png", "real.png"}));
}

}  // namespace
