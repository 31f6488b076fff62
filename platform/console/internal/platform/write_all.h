// Writing all of a buffer to a file descriptor. Async-signal-safe: the
// terminal's restore in the signal handlers uses it too.
#pragma once

#include <cstddef>

namespace platform {

// Writes the bytes through interruptions and partial writes, waiting when
// the descriptor cannot take more at once. Gives up when it fails otherwise
// (closed, full, the terminal gone): what is left is lost. Keeps errno.
void WriteAll(int fd, const char* bytes, std::size_t size);

}  // namespace platform
