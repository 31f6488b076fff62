// Starts graphics on the terminal (run it where no window can be opened),
// draws the program's frame and labels and a dithered grey bar through the
// library, then waits for a key on standard input (or 60 seconds), writes
// "probe done" below the picture and exits 0. Run by the terminal test in
// tmux.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/terminal/terminal_display.h"
#include "test_support/probe_screen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: terminal_probe DRIVER_DIRECTORY\n");
    return 2;
  }
  // Keys typed at the probe must not echo into the picture.
  termios saved{};
  const bool tty = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (tty) {
    termios quiet = saved;
    quiet.c_lflag &= static_cast<tcflag_t>(~(ECHO | ICANON));
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  std::printf("probe prompt\n");
  std::fflush(stdout);

  platform::UseTerminalDisplay(502, 358);  // the part the program draws on
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, argv[1]);
  if (platform::GraphResult() != platform::kGrOk) {
    std::fprintf(stderr, "graphics did not start\n");
    return 1;
  }
  test_support::DrawProbeScreen(true);
  platform::PresentFramebuffer();

  pollfd input{STDIN_FILENO, POLLIN, 0};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (::poll(&input, 1, 20) > 0) break;
    platform::PresentFramebuffer();  // as the keyboard does while it waits
  }
  platform::PrepareConsoleText();
  std::printf("probe done\n");
  std::fflush(stdout);
  platform::RestoreTerminalDisplay();
  if (tty) ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
  return 0;
}
