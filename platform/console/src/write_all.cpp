/*
 * Writes in a loop, moving past what each call accepted; interruptions and waits for a full
 * descriptor draw on the same allowance.
 */
#include "platform/console/write_all.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace platform {

void WriteAll(int fd, const char* bytes, std::size_t size, int max_waits) {
  constexpr int kWaitMs = 100;
  const int saved_errno = errno;
  int waits = 0;
  // With a limit of 2 the first two calls say yes and the third no. A negative limit is decided
  // before the count is touched, so it cannot overflow.
  const auto may_wait = [&] { return max_waits < 0 || waits++ < max_waits; };
  while (size > 0) {
    const ssize_t written = ::write(fd, bytes, size);
    if (written > 0) {
      bytes += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EINTR) {
      if (!may_wait()) break;
    } else if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!may_wait()) break;
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, kWaitMs);
    } else {
      break;
    }
  }
  errno = saved_errno;
}

}  // namespace platform
