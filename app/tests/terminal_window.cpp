/*
 * Starts a terminal emulator on a private X server, drives it with xdotool and looks for an
 * expected picture in its screenshots. The constructor launches the emulator and then searches for
 * its window; the window id it stores is both the sign of success and the target of each later
 * call. Typing, resizing and taking shots therefore make sense only once Started() is true. A shot
 * goes to FindPicture, which compares it pixel by pixel, exactly or through the nearest palette
 * colour.
 */
#include "terminal_window.h"

#include <chrono>
#include <thread>

namespace app::terminal_tests {

using test_support::ChildCommand;
using test_support::FindProgram;
using test_support::HavePrograms;
using test_support::ParseXwd;

namespace {

// Used only for comparing, so no root is taken. With channels from 0 to 255 the largest value is 3
// * 255 * 255 = 195075, well within an int.
int DistanceSquared(platform::Rgb a, platform::Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

// On a tie the earlier entry stays, as only a strictly smaller distance replaces it. A channel of
// 85 sent as 33 percent comes back as about 84 and still finds its entry.
platform::Rgb Nearest(platform::Rgb colour, const platform::Palette& palette) {
  platform::Rgb best = palette[0];
  for (const platform::Rgb& entry : palette) {
    if (DistanceSquared(colour, entry) < DistanceSquared(colour, best)) best = entry;
  }
  return best;
}

}  // namespace

// Each early return leaves window_ empty, which Started() reports as false. Only a reference to x
// is kept, so the session must outlive this object.
TerminalWindow::TerminalWindow(const XvfbSession& x, TerminalEmulator emulator,
                               const std::string& command)
    : x_(x) {
  ChildCommand start;
  start.environment = {x.DisplaySetting()};
  std::string window_class;
  if (emulator == TerminalEmulator::kKitty) {
    const auto kitty = FindProgram("kitty");
    if (!kitty) return;
    start.program = *kitty;
    // kitty draws through OpenGL, and this makes Mesa render in software.
    start.environment.push_back("LIBGL_ALWAYS_SOFTWARE=1");
    start.arguments = {"--config=NONE",
                       "--class=difftest",
                       "-o",
                       "initial_window_width=1000",
                       "-o",
                       "initial_window_height=760",
                       "-o",
                       "background=#000000",
                       "-o",
                       "foreground=#ffffff",
                       "/bin/sh",
                       "-c",
                       command};
  } else {
    const auto xterm = FindProgram("xterm");
    if (!xterm) return;
    start.program = *xterm;
    start.environment.push_back("LANG=C.UTF-8");
    start.arguments = {"-title", "difftest", "-geometry", "130x50+0+0",
                       "-bg",    "black",    "-fg",       "white"};
    if (emulator == TerminalEmulator::kXtermSixel) {
      start.arguments.insert(start.arguments.end(), {"-xrm", "XTerm*decGraphicsID: vt340"});
    }
    // xterm takes everything after -e as the command to run, so these must come last, after the
    // sixel option.
    start.arguments.insert(start.arguments.end(), {"-e", "/bin/sh", "-c", command});
  }
  emulator_ = std::make_unique<RunningChild>(start);
  if (!emulator_->started()) return;
  // A window found may not take the focus yet (or be one the emulator
  // replaces while it starts): looked for again until one does, 40 seconds
  // at most.
  const std::string search = std::string("xdotool search --onlyvisible ") +
                             (emulator == TerminalEmulator::kKitty ? "--class" : "--name") +
                             " difftest";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(40);
  while (std::chrono::steady_clock::now() < deadline) {
    if (const auto found = x_.Shell(search)) {
      // The search prints one id per line and the first is taken: 123 and 456 on two lines give
      // 123. Without a line end the whole text is used.
      const std::string window = found->substr(0, found->find('\n'));
      if (x_.Shell("xdotool windowfocus --sync " + window)) {
        window_ = window;
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

TerminalWindow::~TerminalWindow() = default;

bool TerminalWindow::Resize(int width, int height) const {
  return x_
      .Shell("xdotool windowsize --sync " + window_ + " " + std::to_string(width) + " " +
             std::to_string(height))
      .has_value();
}

bool TerminalWindow::Type(const std::string& text, int delay_ms) const {
  // Through a file: the text may hold any character the shell would take.
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') {
      // Inside single quotes the shell changes nothing, and only the quote itself ends them. So it
      // is closed, an escaped quote added and a new one opened: it's becomes 'it'\''s'.
      quoted += "'\\''";
    } else {
      quoted += c;
    }
  }
  quoted += "'";
  // The type command names no window, so its keys go to the one with the focus; the same xdotool
  // call sets that first.
  return x_
      .Shell("xdotool windowfocus --sync " + window_ + " type --delay " + std::to_string(delay_ms) +
             " " + quoted)
      .has_value();
}

std::optional<RgbImage> TerminalWindow::Shot() const {
  const auto dump = x_.Shell("xwd -silent -id " + window_);
  if (!dump) return std::nullopt;
  return ParseXwd(*dump);
}

// Tries offsets row by row, so the topmost match wins, then the leftmost. An expected picture
// larger than the shot leaves no offset to try and gives nothing.
std::optional<Offset> FindPicture(const RgbImage& shot, const RgbImage& expected,
                                  const platform::Palette& palette, bool nearest, int max_left) {
  const auto matches = [&](platform::Rgb seen, platform::Rgb wanted) {
    // Only the seen pixel is mapped to the palette, so with nearest set a wanted colour outside
    // the palette can never match.
    return nearest ? Nearest(seen, palette) == wanted : seen == wanted;
  };
  for (int oy = 0; oy + expected.height <= shot.height; ++oy) {
    for (int ox = 0; ox <= max_left && ox + expected.width <= shot.width; ++ox) {
      bool all = true;
      for (int y = 0; y < expected.height && all; ++y) {
        for (int x = 0; x < expected.width; ++x) {
          if (!matches(shot.At(ox + x, oy + y), expected.At(x, y))) {
            all = false;
            break;
          }
        }
      }
      if (all) return Offset{ox, oy};
    }
  }
  return std::nullopt;
}

}  // namespace app::terminal_tests
