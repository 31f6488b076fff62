#include "terminal_drawing.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/terminal/terminal_input.h"

namespace platform::terminal {
namespace {

// How long a terminal that answers nothing is waited for.
constexpr std::chrono::milliseconds kAnswerLimit{250};

// The terminal can be asked when standard input and output are the same
// terminal, the run holds it in the foreground, and it does not echo: the
// answers come in as input, which is then read without showing them.
bool CanAskTerminal() {
  if (::isatty(STDIN_FILENO) != 1 || ::isatty(STDOUT_FILENO) != 1) return false;
  struct stat in {};
  struct stat out {};
  if (::fstat(STDIN_FILENO, &in) != 0 || ::fstat(STDOUT_FILENO, &out) != 0 ||
      in.st_rdev != out.st_rdev) {
    return false;
  }
  if (::tcgetpgrp(STDIN_FILENO) != ::getpgrp()) return false;
  termios mode{};
  if (::tcgetattr(STDIN_FILENO, &mode) != 0) return false;
  if ((mode.c_lflag & (ECHO | ICANON)) != 0) return false;
  // The Linux console draws no images and shows strings it does not know.
  const char* term = std::getenv("TERM");
  return term == nullptr || std::strcmp(term, "linux") != 0;
}

}  // namespace

TerminalSize SizeOfOutput() {
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
}

Drawing FindDrawing() {
  const char* setting = std::getenv("DIFFRACTION_TERMINAL_GRAPHICS");
  Drawing drawing;
  if (setting != nullptr && std::strcmp(setting, "blocks") == 0) return drawing;
  terminal::TerminalAnswers answers;
  const TerminalSize size = SizeOfOutput();
  if (CanAskTerminal()) {
    const bool ask_pixel_size = size.width_pixels <= 0 || size.height_pixels <= 0;
    std::string typed;
    answers =
        terminal::AskTerminal(STDIN_FILENO, STDOUT_FILENO, ask_pixel_size, kAnswerLimit, typed);
    KeepReadAhead(STDIN_FILENO, typed);
  }
  drawing.graphics = terminal::ChooseGraphics(answers, setting);
  if (answers.width_pixels > 0 && size.columns > 0 && size.rows > 0) {
    drawing.cell_width = answers.width_pixels / size.columns;
    drawing.cell_height = answers.height_pixels / size.rows;
  }
  return drawing;
}

std::uint32_t NewImageId() {
  const auto now =
      static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const auto mixed = static_cast<std::uint32_t>((now ^ (now >> 32)) * 2654435761u) ^
                     static_cast<std::uint32_t>(::getpid());
  return (mixed & 0x7FFFFFFFu) | 1u;
}

}  // namespace platform::terminal
