// The built program in real terminal emulators on a private X server, with
// no window of its own: xterm as a VT340 draws the screen as a sixel image,
// kitty as a kitty image, each 1:1 below the prompts; plain xterm, which
// draws no images, shows the half-block picture, the same as when the
// terminal is not asked at all. A whole run is typed in each (the two
// numbers, the 400 cells, "k"), and the window is read back before "k" and
// after the run's end.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "platform/graphics/graphics.h"
#include "terminal_window.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/headless_graphics.h"
#include "test_support/palette.h"
#include "test_support/rgb_image.h"
#include "test_support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
using app::terminal_tests::TerminalEmulator;
using app::terminal_tests::TerminalWindow;

// A double slit: columns 8 and 13 open in rows 5 to 16.
bool IsOpen(int a, int b) {
  return (a == 8 || a == 13) && b >= 5 && b <= 16;
}

// The 400 keys in the order the program asks for the cells.
std::string CellKeys() {
  std::string keys;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) keys += IsOpen(a, b) ? ' ' : 'x';
  }
  return keys;
}

class ProgramInTerminalEmulator : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = scratch_.path().string();
    TEST_SUPPORT_NEED_PROGRAMS({"Xvfb"});
    x_ = std::make_unique<test_support::XvfbSession>(1280, 1024);
    ASSERT_TRUE(x_->Started());
  }

  // The picture diffraction-render draws for the same barrier and numbers.
  test_support::RgbImage Rendered() {
    std::string barrier;
    for (int b = 1; b <= 20; ++b) {
      for (int a = 1; a <= 20; ++a) barrier += IsOpen(a, b) ? '.' : '#';
      barrier += '\n';
    }
    std::ofstream(work_ + "/barrier.txt") << barrier;
    const auto rendered = test_support::RunToEnd(
        DIFFRACTION_RENDER_PROGRAM, {"--wavelength", "100", "--distance", "50", "--aperture",
                                     work_ + "/barrier.txt", "--png", work_ + "/rendered.png"});
    EXPECT_EQ(rendered.exit_status, 0) << rendered.errors;
    const auto image = test_support::ReadPng(work_ + "/rendered.png");
    return image ? *image : test_support::RgbImage{};
  }

  // The program in the emulator, with the display settings given; the
  // status is noted in a file and the terminal stays open.
  // With `late`, the program starts once the file "go" is made; with
  // `full`, after 80 lines filled the screen, so the picture ends on its
  // last rows.
  std::unique_ptr<TerminalWindow> Open(TerminalEmulator emulator, const std::string& settings,
                                       bool late = false, bool full = false) {
    const std::string script = work_ + "/run.sh";
    std::ofstream(script) << "cd '" << work_ << "'\n"
                          << (late ? "while [ ! -e go ]; do sleep 0.1; done\n" : "")
                          << (full ? "seq 1 80\n" : "") << "env -u DISPLAY -u WAYLAND_DISPLAY "
                          << settings << " '" << DIFFRACTION_PROGRAM << "'\n"
                          << "s=$?\n"
                          << "echo \"status $s\"\n"
                          << "echo $s > '" << work_ << "/status'\n"
                          << "sleep 120\n";
    return std::make_unique<TerminalWindow>(*x_, emulator, "sh '" + script + "'");
  }

  // Waits until the window's shot satisfies `good` (its description then
  // empty), 40 seconds at most: the last description.
  template <typename Check>
  std::string Await(const TerminalWindow& window, Check good) {
    std::string problem = "no shot";
    const auto deadline = std::chrono::steady_clock::now() + 40s;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto shot = window.Shot();
      problem = shot ? good(*shot) : "no shot";
      if (problem.empty()) return problem;
      std::this_thread::sleep_for(200ms);
    }
    return problem;
  }

  bool Ended() {
    for (int i = 0; i < 300; ++i) {
      if (!test_support::ReadFile(work_ + "/status").empty()) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }

  // A whole run in the emulator: the screen must appear 1:1 (colours exact,
  // or the nearest of the palette), before "k" and after the end.
  void RunShowsTheScreen(TerminalEmulator emulator, bool nearest) {
    TEST_SUPPORT_NEED_PROGRAMS(
        {emulator == TerminalEmulator::kKitty ? "kitty" : "xterm", "xdotool", "xwd"});
    const test_support::RgbImage expected = Rendered();
    ASSERT_EQ(expected.width, 640);
    const auto window = Open(emulator, "", false, true);
    ASSERT_TRUE(window->Started());
    std::this_thread::sleep_for(1s);  // the prompt
    ASSERT_TRUE(window->Type("100\n50\n"));
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(window->Type(CellKeys()));
    const auto shows_screen = [&](const test_support::RgbImage& shot) -> std::string {
      const auto at = app::terminal_tests::FindPicture(shot, expected,
                                                       test_support::kStandardPalette, nearest, 8);
      if (at) {
        // Below the prompts: their white text lies above the picture.
        int text = 0;
        for (int y = 0; y < at->y; ++y) {
          for (int x = 0; x < shot.width; ++x)
            text += shot.At(x, y) == platform::Rgb{255, 255, 255};
        }
        if (text <= 50) return "nothing above the picture";
        // A frame that scrolled the screen would leave the image's top rows
        // above it, a cell high, once per frame: the first 13 rows (the
        // height of xterm's cells, less than kitty's) hold the top of the
        // first label.
        test_support::RgbImage top = expected;
        top.height = 13;
        top.pixels.resize(static_cast<std::size_t>(640 * top.height));
        test_support::RgbImage above = shot;
        above.height = at->y;
        above.pixels.resize(static_cast<std::size_t>(shot.width) * static_cast<std::size_t>(at->y));
        if (app::terminal_tests::FindPicture(above, top, test_support::kStandardPalette, nearest,
                                             8)) {
          return "copies of the picture's top above it";
        }
        return "";
      }
      const std::string seen = ::testing::TempDir() + "terminal_emulator_window.png";
      test_support::WritePng(shot, seen);
      return "the screen is not in the window 1:1 (the window: " + seen + ")";
    };
    EXPECT_EQ(Await(*window, shows_screen), "") << "before k";
    ASSERT_TRUE(window->Type("k"));
    ASSERT_TRUE(Ended());
    EXPECT_EQ(test_support::ReadFile(work_ + "/status"), "0\n");
    EXPECT_EQ(Await(*window, shows_screen), "") << "after the run";
  }

  test_support::TempDirectory scratch_;
  std::string work_;
  std::unique_ptr<test_support::XvfbSession> x_;
};

TEST_F(ProgramInTerminalEmulator, XtermAsAVt340ShowsTheScreenAsASixelImage) {
  // Sixel colours are whole percents: 0x55 and 0xAA come back as the
  // nearest the emulator makes of 33 % and 67 %.
  RunShowsTheScreen(TerminalEmulator::kXtermSixel, true);
}

TEST_F(ProgramInTerminalEmulator, XtermAsAVt340DrawsTheImageAgainAfterAResizeThatKeepsItsScale) {
  TEST_SUPPORT_NEED_PROGRAMS({"xterm", "xdotool", "xwd"});
  const test_support::RgbImage expected = Rendered();
  ASSERT_EQ(expected.width, 640);
  // 6 x 13 cells and a border of 2 pixels: 110 x 38 cells, then 200 x 60,
  // each holding the picture 1:1 with a row to spare.
  struct Size {
    int width, height;
  };
  const auto window = Open(TerminalEmulator::kXtermSixel, "", false, true);
  ASSERT_TRUE(window->Started());
  std::this_thread::sleep_for(1s);
  ASSERT_TRUE(window->Type("100\n50\n"));
  std::this_thread::sleep_for(500ms);
  ASSERT_TRUE(window->Type(CellKeys()));
  int picture_bottom = 0;
  const auto whole = [&](const test_support::RgbImage& shot) -> std::string {
    const auto at =
        app::terminal_tests::FindPicture(shot, expected, test_support::kStandardPalette, true, 8);
    if (!at) {
      const std::string seen = ::testing::TempDir() + "terminal_resized_window.png";
      test_support::WritePng(shot, seen);
      return "the screen is not in the window whole (the window: " + seen + ")";
    }
    picture_bottom = at->y + 480;
    return "";
  };
  ASSERT_EQ(Await(*window, whole), "") << "before the resize";
  for (const Size size : {Size{110 * 6 + 4, 38 * 13 + 4}, Size{200 * 6 + 4, 60 * 13 + 4}}) {
    SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
    ASSERT_TRUE(window->Resize(size.width, size.height));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(Await(*window, whole), "") << "after the resize";
  }
  ASSERT_TRUE(window->Type("k"));
  ASSERT_TRUE(Ended());
  // The shell's "status 0" on the row below the picture (white text within
  // a row of 13 pixels under it), not rows further down.
  const auto below = [&](const test_support::RgbImage& shot) -> std::string {
    if (!whole(shot).empty()) return "the picture went";
    int text = 0;
    for (int y = picture_bottom; y < std::min(shot.height, picture_bottom + 2 * 13); ++y) {
      for (int x = 0; x < shot.width; ++x) text += shot.At(x, y) == platform::Rgb{255, 255, 255};
    }
    return text > 20 ? "" : "no text right below the picture";
  };
  EXPECT_EQ(Await(*window, below), "");
}

TEST_F(ProgramInTerminalEmulator, KittyShowsTheScreenExactly) {
  RunShowsTheScreen(TerminalEmulator::kKitty, false);
}

TEST_F(ProgramInTerminalEmulator, PlainXtermShowsTheHalfBlocksAsWithoutAsking) {
  TEST_SUPPORT_NEED_PROGRAMS({"xterm", "xdotool", "xwd"});
  // Everything typed before the program starts, "k" last, more than the
  // program reads in one go before graphics start: the rest still waits in
  // the terminal when it is asked, so it comes in with the answers. A key
  // lost there ("k" among them) would leave the run waiting. The keys
  // between the cells and "k" are ignored by the run.
  const std::string keys = "100\n50\n" + CellKeys() + std::string(300, 'j') + "k";
  const auto run = [&](const std::string& settings) -> std::optional<test_support::RgbImage> {
    std::filesystem::remove(work_ + "/status");
    std::filesystem::remove(work_ + "/go");
    const auto window = Open(TerminalEmulator::kXterm, settings, true);
    if (!window->Started()) return std::nullopt;
    if (!window->Type(keys, 1)) return std::nullopt;
    std::ofstream(work_ + "/go").flush();
    if (!Ended()) return std::nullopt;
    std::this_thread::sleep_for(300ms);
    return window->Shot();
  };
  const auto asked = run("");
  const auto not_asked = run("DIFFRACTION_TERMINAL_GRAPHICS=blocks");
  ASSERT_TRUE(asked.has_value());
  ASSERT_TRUE(not_asked.has_value());
  ASSERT_EQ(asked->width, not_asked->width);
  ASSERT_EQ(asked->height, not_asked->height);
  int differing = 0;
  for (std::size_t i = 0; i < asked->pixels.size(); ++i) {
    if (!(asked->pixels[i] == not_asked->pixels[i])) ++differing;
  }
  EXPECT_EQ(differing, 0) << "the window differs from a run that did not ask the terminal";
  // And the half-block picture is there: the text is white on black, the
  // picture's greys are neither.
  int coloured = 0;
  for (const platform::Rgb& pixel : asked->pixels) {
    coloured += !(pixel == platform::Rgb{0, 0, 0}) && !(pixel == platform::Rgb{255, 255, 255});
  }
  EXPECT_GT(coloured, 1000);
}

}  // namespace
