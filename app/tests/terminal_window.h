// A terminal emulator's window on the tests' private X server, running a
// shell command: xterm as a VT340 (which draws sixel images), plain xterm,
// or kitty (software GL). Keys are typed into it with xdotool and its window
// is read back as RGB.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "test_support/child_process.h"
#include "test_support/rgb_image.h"
#include "test_support/xvfb_session.h"

namespace app::terminal_tests {

using test_support::RgbImage;
using test_support::RunningChild;
using test_support::XvfbSession;

enum class TerminalEmulator { kXtermSixel, kXterm, kKitty };

class TerminalWindow {
 public:
  // The emulator with a black background and room for 130 x 50 cells of
  // text (xterm) or a window of 1000 x 760 pixels (kitty); check Started().
  TerminalWindow(const XvfbSession& x, TerminalEmulator emulator, const std::string& command);
  ~TerminalWindow();
  TerminalWindow(const TerminalWindow&) = delete;
  TerminalWindow& operator=(const TerminalWindow&) = delete;

  bool Started() const { return !window_.empty(); }
  // Types the text, one key every delay_ms; true when xdotool did.
  bool Type(const std::string& text, int delay_ms = 3) const;
  // Makes the window width x height pixels, as a user dragging its corner.
  bool Resize(int width, int height) const;
  // The window's pixels now.
  std::optional<RgbImage> Shot() const;

 private:
  const XvfbSession& x_;
  std::unique_ptr<RunningChild> emulator_;
  std::string window_;
};

// Where `expected` lies in `shot` with its left edge within the first
// `max_left` columns: the offset of its top-left corner, or nothing. With
// `nearest`, a pixel matches when its nearest colour of `palette` is the
// expected one (colours given in steps coarser than 8 bits, as sixel's
// percent); otherwise it must be equal.
struct Offset {
  int x = 0;
  int y = 0;
};
std::optional<Offset> FindPicture(const RgbImage& shot, const RgbImage& expected,
                                  const platform::Palette& palette, bool nearest, int max_left);

}  // namespace app::terminal_tests
