#include "terminal_drawing.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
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

PixelSize CellOf(const TerminalSize& size) {
  if (size.columns <= 0 || size.rows <= 0 || size.width_pixels <= 0 || size.height_pixels <= 0) {
    return {};
  }
  // Whole cells only: a border around the cells (xterm's) is not counted.
  const int width = size.width_pixels / size.columns;
  const int height = size.height_pixels / size.rows;
  if (width <= 0 || height <= 0 || width > kLargestCellSide || height > kLargestCellSide) {
    return {};
  }
  return {width, height};
}

bool InMultiplexer() {
  const auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  if (set("TMUX") || set("STY")) return true;
  const char* term = std::getenv("TERM");
  return term != nullptr &&
         (std::strncmp(term, "screen", 6) == 0 || std::strncmp(term, "tmux", 4) == 0);
}

PixelSize CellFromAnswers(const TerminalAnswers& answers, int columns, int rows) {
  if (answers.cell.known()) return answers.cell;
  if (!answers.text_area.known() || answers.text_area == answers.graphics_limit) return {};
  return CellOf({columns, rows, answers.text_area.width, answers.text_area.height});
}

GraphicsSetting GraphicsSettingOfEnvironment(bool warn) {
  const char* value = std::getenv("DIFFRACTION_TERMINAL_GRAPHICS");
  const GraphicsSetting setting = ReadGraphicsSetting(value);
  if (setting != GraphicsSetting::kUnknown) return setting;
  if (warn) {
    std::fprintf(stderr,
                 "diffraction: DIFFRACTION_TERMINAL_GRAPHICS=%s is not auto, kitty, sixel or "
                 "blocks; auto is used\n",
                 value);
  }
  return GraphicsSetting::kAuto;
}

Drawing FindDrawing() {
  GraphicsSetting setting = GraphicsSettingOfEnvironment(false);
  Drawing drawing;
  if (setting == GraphicsSetting::kBlocks) return drawing;
  // A multiplexer shows the kitty commands as the window's title.
  const bool multiplexer = InMultiplexer();
  if (multiplexer && setting == GraphicsSetting::kKitty) return drawing;
  terminal::TerminalAnswers answers;
  const TerminalSize size = SizeOfOutput();
  const bool pixels_known = CellOf(size).known();
  if (CanAskTerminal()) {
    const terminal::Questions questions{
        .kitty = setting == GraphicsSetting::kAuto && !multiplexer,
        .graphics_limit = setting != GraphicsSetting::kKitty,
        .pixel_size = !pixels_known,
    };
    std::string typed;
    answers = terminal::AskTerminal(STDIN_FILENO, STDOUT_FILENO, questions, kAnswerLimit, typed);
    // DA1, the last answer, not come: the others may be on their way.
    KeepReadAhead(STDIN_FILENO, typed, !answers.attributes);
  }
  drawing.graphics = terminal::ChooseGraphics(answers, setting);
  if (!pixels_known) drawing.cell = CellFromAnswers(answers, size.columns, size.rows);
  drawing.graphics_limit = answers.graphics_limit;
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
