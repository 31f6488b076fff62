// The text console: lines written to standard output, numbers read from typed
// lines. Texts are code page 852 bytes; the terminal sees UTF-8.
#pragma once

#include <string_view>

#include "platform/real6/real6.h"

namespace platform {

// The text, then a line end, visible at once. Tests the break flag afterwards.
void WriteLine(std::string_view text);

// Reads the next number token from the typed lines (refilling the line
// buffer through the line editor as needed). Returns false for an invalid
// number, leaving value 0: the caller stops the run with 106.
bool ReadReal(Real6& value);

// Text as it is, without a line end and without the break test: for the
// run-time error report, which is written after the console is closed.
void WriteConsoleText(std::string_view text);

// The end of the console at the end of the run, and before a run-time error
// report: output still pending is written, and a Ctrl-Break still pending
// wins: "^C", a line end, ExitStop 255.
void CloseConsole();

// Where the console's bytes (UTF-8) go: standard output, unless a test
// catches them.
class ConsoleOutput {
 public:
  virtual ~ConsoleOutput() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Sends the console's bytes to `output` (nullptr: standard output again);
// returns the one used before.
ConsoleOutput* SetConsoleOutput(ConsoleOutput* output);

// For tests and fuzzers: forgets what is left of the typed line.
void ResetConsoleInput();

}  // namespace platform
