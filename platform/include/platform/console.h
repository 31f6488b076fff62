// The text console: lines written to standard output, numbers read from typed
// lines. Texts are code page 852 bytes; the terminal sees UTF-8.
#pragma once

#include <string_view>

#include "platform/real6.h"

namespace platform {

// The text, then a line end, visible at once. Tests the break flag afterwards.
void WriteLine(std::string_view text);

// Reads the next number token from the typed lines (refilling the line
// buffer through the line editor as needed). Returns false for an invalid
// number, leaving value 0: the caller stops the run with 106.
bool ReadReal(Real6& value);

}  // namespace platform
