#include "screenshot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/framebuffer/png.h"

namespace platform::window {

int SaveScreenshotFile(const std::string& directory, const Framebuffer& framebuffer,
                       const Palette& palette, std::string& name) {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("diffraction-") + stamp;
  // The name is taken by creating it, which fails when it exists: two
  // windows saving at once never choose the same one. The picture then
  // replaces the empty file whole.
  for (int n = 1; n < 1000; ++n) {
    name = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".png";
    const std::string path = directory + name;
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return errno;
    }
    ::close(fd);
    const int error = WritePng(framebuffer, palette, path, 1);
    if (error != 0) ::unlink(path.c_str());
    return error;
  }
  return EEXIST;
}

}  // namespace platform::window
