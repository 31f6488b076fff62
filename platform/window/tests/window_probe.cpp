// Starts graphics in a real window, draws the program's frame and labels
// through the library, reports "ready WINDOW_ID STARTUP_MICROSECONDS" on
// standard output and keeps the window up until standard input closes (or
// 60 seconds pass). Run by the window test under Xvfb.
#include <SDL.h>
#include <SDL_syswm.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/window/window_display.h"
#include "test_support/probe_screen.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: window_probe DRIVER_DIRECTORY\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  platform::UseWindowDisplay();
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, argv[1]);
  // InitGraph shows the cleared screen: that is the first frame.
  const auto first_frame = std::chrono::steady_clock::now();
  if (platform::GraphResult() != platform::kGrOk) {
    std::fprintf(stderr, "graphics did not start\n");
    return 1;
  }
  test_support::DrawProbeScreen(false);
  platform::PresentFramebuffer();

  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  SDL_Window* window = SDL_GetWindowFromID(1);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE ||
      info.subsystem != SDL_SYSWM_X11) {
    std::fprintf(stderr, "no X11 window\n");
    return 1;
  }
  const auto startup =
      std::chrono::duration_cast<std::chrono::microseconds>(first_frame - start).count();
  std::printf("ready %lu %lld\n", static_cast<unsigned long>(info.info.x11.window),
              static_cast<long long>(startup));
  std::fflush(stdout);

  // Keep the window served (events taken in, the picture redrawn when asked)
  // by redrawing one pixel of the picture unchanged now and then.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (::poll(&input, 1, 20) > 0) {
      char byte = 0;
      if (::read(STDIN_FILENO, &byte, 1) <= 0) break;
    }
    platform::PutPixel(0, 479, 0);
  }
  return 0;
}
