#include "platform/console.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/cp852.h"
#include "platform/display.h"
#include "platform/key_source.h"
#include "platform/keyboard.h"

namespace platform {
namespace {

// Writes everything, through interruptions and partial writes, and waits
// while a non-blocking output cannot take more. A failing output (closed,
// full) loses the text: the console's writing cannot fail.
void WriteToStandardOutput(std::string_view bytes) {
  std::fflush(stdout);  // whatever was written through stdio goes first
  while (!bytes.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        pollfd writable{.fd = STDOUT_FILENO, .events = POLLOUT, .revents = 0};
        if (::poll(&writable, 1, -1) >= 0 || errno == EINTR) continue;
      }
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

ConsoleOutput* g_output = nullptr;

}  // namespace

ConsoleOutput* SetConsoleOutput(ConsoleOutput* output) {
  ConsoleOutput* previous = g_output;
  g_output = output;
  return previous;
}

void WriteConsoleText(std::string_view text) {
  PrepareConsoleText();
  const std::string bytes = Cp852ToUtf8(text);
  if (g_output != nullptr) {
    g_output->Write(bytes);
  } else {
    WriteToStandardOutput(bytes);
  }
}

void WriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  WriteConsoleText(line);
  TestBreak();
}

void CloseConsole() {
  std::fflush(stdout);
  // A Ctrl-Break pressed in the window while nothing read its events (the
  // field, the picture) is still unread there: take it before the test.
  TakeArrivedKeys();
  TestBreak();
}

}  // namespace platform
