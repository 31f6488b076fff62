// A small program run under a pseudo-terminal by the guard tests. It takes
// the run's guards, says "ready" with its process id, then does what its
// argument names:
//   keys    writes the code of every key read, ends normally at "q"
//   picture shows a picture on the terminal, writes "drawn", then as keys
//   tokens  writes every token of the typed lines in brackets, ends at "end"
//   stop    reads a key, then stops the run as a break would (255)
//   abort   reads a key, then aborts
//   segv    reads a key, then raises SIGSEGV
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/console/line_editor.h"
#include "platform/exit_guard/exit_guard.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_session.h"

namespace {

// The terminal display, as where no window can be opened.
void ShowPicture() {
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  setenv("TERM", "xterm-256color", 1);
  platform::UseTerminalDisplay(502, 358);  // the part the program draws on
  std::int16_t driver = 0;
  std::int16_t graphics_mode = 0;
  platform::DetectGraph(driver, graphics_mode);
  platform::InitGraph(driver, graphics_mode, DIFFRACTION_TEST_DRIVER_DIR);
  platform::SetColor(15);
  platform::Bar(10, 10, 300, 200);
  platform::PresentFramebuffer();
  platform::WriteLine("drawn");
}

int Run(std::string_view mode) {
  platform::exit_guard::Guard guard;
  platform::TerminalSession terminal;
  platform::WriteLine("ready " + std::to_string(getpid()));
  if (mode == "picture") ShowPicture();
  if (mode == "keys" || mode == "picture") {
    for (;;) {
      const std::uint8_t code = platform::ReadKey();
      if (code == 'q') break;
      platform::WriteLine(std::to_string(code));
    }
  } else if (mode == "tokens") {
    platform::LineReader reader;
    for (;;) {
      const std::string token(reader.NextToken());
      platform::WriteLine("[" + token + "]");
      if (token == "end") break;
    }
  } else {
    platform::ReadKey();
    if (mode == "stop") throw platform::ExitStop(platform::kExitBreak);
    if (mode == "abort") std::abort();
    if (mode == "segv") std::raise(SIGSEGV);
    return 2;
  }
  platform::CloseConsole();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  try {
    return Run(argv[1]);
  } catch (const platform::ExitStop& stop) {
    return stop.exit_status();
  }
}
