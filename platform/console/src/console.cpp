#include "platform/console/console.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/cp852.h"
#include "platform/console/display_hooks.h"
#include "platform/console/key_source.h"
#include "platform/console/keyboard.h"
#include "platform/console/write_all.h"

namespace platform {
namespace {

// A failing output (closed, full) loses the text: the console's writing
// cannot fail.
void WriteToStandardOutput(std::string_view bytes) {
  std::fflush(stdout);  // whatever was written through stdio goes first
  WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

ConsoleOutput* g_output = nullptr;

}  // namespace

ConsoleOutput* SetConsoleOutput(ConsoleOutput* output) {
  ConsoleOutput* previous = g_output;
  g_output = output;
  return previous;
}

void WriteConsoleText(std::string_view text) {
  PrepareConsoleTextThroughHook();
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
