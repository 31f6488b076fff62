// The terminal display in a real terminal: tmux runs the probe in a pane of
// 502 x 181 characters, and the pane's captured cells, read back as pixels,
// must be the screen pixel for pixel. After the probe ends the picture stays,
// with the probe's last line below it.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/graphics.h"
#include "test_support/child_process.h"
#include "test_support/headless_graphics.h"
#include "test_support/probe_screen.h"
#include "test_support/tmux_server.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

struct Cell {
  platform::Rgb top;
  platform::Rgb bottom;
};

// One captured line (with its colour escapes) as cells: "▀" shows the
// foreground above the background, a blank the background in both halves.
std::vector<Cell> ReadCells(const std::string& line) {
  std::vector<Cell> cells;
  platform::Rgb fg{};
  platform::Rgb bg{};
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
      const std::size_t end = line.find('m', i);
      if (end == std::string::npos) break;
      std::vector<int> numbers;
      std::istringstream params(line.substr(i + 2, end - i - 2));
      for (std::string part; std::getline(params, part, ';');) {
        numbers.push_back(part.empty() ? 0 : std::stoi(part));
      }
      for (std::size_t k = 0; k < numbers.size(); ++k) {
        if ((numbers[k] == 38 || numbers[k] == 48) && k + 4 < numbers.size() &&
            numbers[k + 1] == 2) {
          const platform::Rgb rgb{static_cast<std::uint8_t>(numbers[k + 2]),
                                  static_cast<std::uint8_t>(numbers[k + 3]),
                                  static_cast<std::uint8_t>(numbers[k + 4])};
          (numbers[k] == 38 ? fg : bg) = rgb;
          k += 4;
        } else if (numbers[k] == 0) {
          fg = bg = {};
        }
      }
      i = end + 1;
    } else if (line.compare(i, 3, "\xE2\x96\x80") == 0) {
      cells.push_back({fg, bg});
      i += 3;
    } else {
      cells.push_back({bg, bg});
      i += 1;
    }
  }
  return cells;
}

// Waits until the pane, history and colours included, holds a line with the
// given text; all its lines then.
std::vector<std::string> WaitFor(const test_support::TmuxServer& tmux, const std::string& text) {
  const auto pane = tmux.WaitForText(text, {"-e", "-N", "-S", "-", "-t", "probe"});
  return pane ? Lines(*pane) : std::vector<std::string>{};
}

TEST(TerminalInTmuxTest, ThePictureIsPixelExactAndStaysAfterTheRun) {
  TEST_SUPPORT_NEED_PROGRAMS({"tmux"});
  const std::string command = std::string("env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER ") +
                              "COLORTERM=truecolor " + DIFFRACTION_TEST_TERMINAL_PROBE + " " +
                              DIFFRACTION_TEST_DRIVER_DIR + "; echo probe-exit=$?; sleep 60";
  const test_support::TmuxServer tmux;
  ASSERT_TRUE(tmux.NewSession("probe", 502, 181, command));

  // The screen the probe draws, drawn here without a display.
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  test_support::DrawProbeScreen(true);
  const platform::Framebuffer& framebuffer = platform::DrawnFramebuffer();
  const platform::Palette& palette = platform::DriverPalette();

  // The picture lies in the 179 lines below the probe's prompt; compare
  // until the last frame has arrived.
  const auto compare = [&](const std::vector<std::string>& lines) -> std::string {
    std::size_t prompt = 0;
    while (prompt < lines.size() && lines[prompt].find("probe prompt") == std::string::npos) {
      ++prompt;
    }
    if (prompt + 179 >= lines.size()) return "the picture is not below the prompt";
    for (int row = 0; row < 179; ++row) {
      const std::vector<Cell> cells = ReadCells(lines[prompt + 1 + static_cast<std::size_t>(row)]);
      if (cells.size() < 502) return "row " + std::to_string(row) + " is short";
      for (int x = 0; x < 502; ++x) {
        const Cell& cell = cells[static_cast<std::size_t>(x)];
        if (!(cell.top == palette[framebuffer.At(x, 2 * row)]) ||
            !(cell.bottom == palette[framebuffer.At(x, 2 * row + 1)])) {
          return "cell (" + std::to_string(x) + ", " + std::to_string(row) + ") differs";
        }
      }
    }
    return "";
  };
  std::string difference = "no picture";
  const auto deadline = Clock::now() + std::chrono::seconds(20);
  while (!difference.empty() && Clock::now() < deadline) {
    const std::vector<std::string> lines = WaitFor(tmux, "probe prompt");
    difference = compare(lines);
    if (!difference.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(difference, "");

  ASSERT_TRUE(tmux.Run({"send-keys", "-t", "probe", "x"}).has_value());
  const std::vector<std::string> after = WaitFor(tmux, "probe-exit=");
  ASSERT_FALSE(after.empty()) << "the probe did not end";
  EXPECT_EQ(compare(after), "") << "the picture stays";
  std::size_t done = 0;
  while (done < after.size() && after[done].find("probe done") == std::string::npos) ++done;
  ASSERT_LT(done, after.size());
  EXPECT_TRUE(after[done - 1].find("\xE2\x96\x80") != std::string::npos ||
              after[done - 1].find(' ') != std::string::npos);
  EXPECT_NE(after[done - 180].find("probe prompt"), std::string::npos)
      << "\"probe done\" is on the line right below the picture";
  EXPECT_NE(after[done + 1].find("probe-exit=0"), std::string::npos);
  platform::ResetGraphics();
}

TEST(TerminalInTmuxTest, NothingTheDisplayAsksBecomesThePanesTitle) {
  // tmux shows an application string as the pane's title: the kitty query
  // would stay on its status line.
  TEST_SUPPORT_NEED_PROGRAMS({"tmux"});
  const std::string command = std::string("sleep 1; env -u DISPLAY -u WAYLAND_DISPLAY ") +
                              "-u SDL_VIDEODRIVER " + DIFFRACTION_TEST_TERMINAL_PROBE + " " +
                              DIFFRACTION_TEST_DRIVER_DIR + "; echo probe-exit=$?; sleep 60";
  const test_support::TmuxServer tmux;
  ASSERT_TRUE(tmux.NewSession("title", 120, 40, command));
  const auto title = [&] {
    return tmux.Run({"display-message", "-p", "-t", "title", "#{pane_title}"});
  };
  const auto before = title();
  ASSERT_TRUE(before.has_value());
  ASSERT_TRUE(tmux.WaitForText("probe prompt", {"-t", "title"}).has_value());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the questions and their wait
  ASSERT_TRUE(tmux.Run({"send-keys", "-t", "title", "x"}).has_value());
  ASSERT_TRUE(tmux.WaitForText("probe-exit=0", {"-t", "title"}).has_value());
  EXPECT_EQ(title(), before);
}

}  // namespace
