// Writing all of a buffer to a file descriptor. Async-signal-safe: the
// terminal's restore in the signal handlers uses it too.
#pragma once

#include <cstddef>

namespace platform {

// Writes the bytes through interruptions and partial writes, waiting (up to
// 100 ms at a time) while the descriptor cannot take more at once. Gives up
// when it fails otherwise (closed, full, the terminal gone), or, when
// max_waits is not negative, after that many waits and interruptions: what
// is left is lost. Keeps errno.
void WriteAll(int fd, const char* bytes, std::size_t size, int max_waits = -1);

}  // namespace platform
