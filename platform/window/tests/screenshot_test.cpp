// PrtScr's files: every save a file of its own, also when several windows
// (the run's, kept pictures) save within the same second.
#include "screenshot.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "test_support/files.h"
#include "test_support/rgb_image.h"

namespace platform::window {
namespace {

Framebuffer ScreenFilledWith(std::uint8_t colour) {
  Framebuffer screen(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) screen.Set(x, y, colour);
  }
  return screen;
}

Palette Greys() {
  Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const auto level = static_cast<std::uint8_t>(i * 17);
    palette[i] = Rgb{level, level, level};
  }
  return palette;
}

// Saves started at the same moment, as by windows of several runs: each gets
// a name of its own and its own picture under it.
TEST(ScreenshotTest, SavesAtTheSameMomentEachKeepAFileOfTheirOwn) {
  const test_support::TempDirectory scratch;
  const std::string directory = scratch.path().string() + "/";
  constexpr int kSaves = 6;
  std::vector<std::string> names(kSaves);
  std::vector<int> errors(kSaves, -1);
  std::vector<Framebuffer> screens;
  screens.reserve(kSaves);
  for (int i = 0; i < kSaves; ++i)
    screens.push_back(ScreenFilledWith(static_cast<std::uint8_t>(i)));
  const Palette palette = Greys();
  std::vector<std::thread> savers;
  savers.reserve(kSaves);
  for (int i = 0; i < kSaves; ++i) {
    savers.emplace_back([&, i] {
      errors[static_cast<std::size_t>(i)] =
          SaveScreenshotFile(directory, screens[static_cast<std::size_t>(i)], palette,
                             names[static_cast<std::size_t>(i)]);
    });
  }
  for (std::thread& saver : savers) saver.join();

  std::set<std::string> distinct;
  for (int i = 0; i < kSaves; ++i) {
    const auto at = static_cast<std::size_t>(i);
    EXPECT_EQ(errors[at], 0) << names[at];
    distinct.insert(names[at]);
    // Each name holds the picture saved under it.
    const auto image = test_support::ReadPng(directory + names[at]);
    ASSERT_TRUE(image.has_value()) << names[at];
    EXPECT_EQ(image->At(0, 0),
              (platform::Rgb{static_cast<std::uint8_t>(i * 17), static_cast<std::uint8_t>(i * 17),
                             static_cast<std::uint8_t>(i * 17)}))
        << names[at];
  }
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kSaves)) << "two saves under one name";
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().rfind("diffraction-", 0), 0u)
        << "left behind: " << entry.path();
    ++files;
  }
  EXPECT_EQ(files, static_cast<std::size_t>(kSaves));
}

std::string NameAt(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  return std::string("diffraction-") + stamp + ".png";
}

// A file under the name (of this second or the next, in case the clock
// ticks meanwhile) is never replaced; a directory that is gone is an error.
TEST(ScreenshotTest, AFileUnderTheNameIsKept) {
  const test_support::TempDirectory scratch;
  const std::string directory = scratch.path().string() + "/";
  const std::time_t now = std::time(nullptr);
  for (const std::time_t when : {now, now + 1}) {
    test_support::WriteFile(directory + NameAt(when), "someone else's");
  }
  std::string name;
  ASSERT_EQ(SaveScreenshotFile(directory, ScreenFilledWith(1), Greys(), name), 0);
  EXPECT_NE(name, NameAt(now));
  EXPECT_NE(name, NameAt(now + 1));
  for (const std::time_t when : {now, now + 1}) {
    EXPECT_EQ(test_support::ReadFile(directory + NameAt(when)), "someone else's");
  }
  EXPECT_TRUE(test_support::ReadPng(directory + name).has_value()) << name;
  EXPECT_EQ(SaveScreenshotFile(directory + "gone/", ScreenFilledWith(2), Greys(), name), ENOENT);
}

}  // namespace
}  // namespace platform::window
