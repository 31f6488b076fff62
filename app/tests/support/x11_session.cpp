/*
 * Starts a private Xvfb server, runs shell commands against it and turns XWD dumps into RGB
 * pixels. The constructor forks the server and blocks until the display number arrives through a
 * pipe; Shell puts that display in front of its command, and the destructor stops the server.
 * ParseXwd does not depend on a session and works on bytes already captured.
 */
#include "x11_session.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>

namespace testing_support {

namespace {

// Header fields are big-endian 32-bit words counted from 0, so field 4 is bytes 16 to 19. The
// caller checks the length first.
std::uint32_t Card32(const std::string& bytes, std::size_t field) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + field * 4;
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Gives the position of the lowest set bit: 0xFF0000 gives 16. The test for zero keeps an empty
// mask from looping forever.
int MaskShift(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1U) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

}  // namespace

std::optional<RgbImage> ParseXwd(const std::string& bytes) {
  if (bytes.size() < 100) return std::nullopt;
  const std::uint32_t header_size = Card32(bytes, 0);
  const std::uint32_t format = Card32(bytes, 2);
  const auto width = static_cast<int>(Card32(bytes, 4));
  const auto height = static_cast<int>(Card32(bytes, 5));
  const std::uint32_t byte_order = Card32(bytes, 7);
  const std::uint32_t bits_per_pixel = Card32(bytes, 11);
  const std::uint32_t bytes_per_line = Card32(bytes, 12);
  const std::uint32_t masks[3] = {Card32(bytes, 14), Card32(bytes, 15), Card32(bytes, 16)};
  const std::uint32_t colours = Card32(bytes, 19);
  if (format != 2 || (bits_per_pixel != 32 && bits_per_pixel != 24)) return std::nullopt;
  // The pixels follow the header, whose size the dump itself states, and a colour table of 12
  // bytes an entry: a 100-byte header with 256 entries puts them at 3172.
  const std::size_t data = header_size + colours * 12;
  if (bytes.size() < data + std::size_t{bytes_per_line} * static_cast<std::size_t>(height)) {
    return std::nullopt;
  }
  RgbImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(static_cast<std::size_t>(width * height));
  const std::uint32_t step = bits_per_pixel / 8;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Rows are found by bytes_per_line, not width times step, because a row may end in padding.
      const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + data +
                      static_cast<std::size_t>(y) * bytes_per_line + static_cast<std::size_t>(x) * step;
      std::uint32_t value = 0;
      for (std::uint32_t k = 0; k < step; ++k) {
        // k counts from the least significant byte, which comes first when byte_order is 0 and
        // last otherwise.
        const std::uint32_t byte = p[byte_order == 0 ? k : step - 1 - k];
        value |= byte << (8 * k);
      }
      std::uint32_t rgb = 0;
      for (int c = 0; c < 3; ++c) {
        // With mask 0x00FF00, the value 0x123456 gives 0x34.
        const std::uint32_t channel = (value & masks[c]) >> MaskShift(masks[c]);
        rgb = (rgb << 8) | (channel & 0xFF);
      }
      image.pixels[static_cast<std::size_t>(y * width + x)] = rgb;
    }
  }
  return image;
}

XvfbSession::XvfbSession(int width, int height) {
  int fds[2];
  if (pipe(fds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(fds[0]);
    // Xvfb picks a free display and writes its number to this descriptor, which must therefore
    // stay open across the exec.
    const std::string fd = std::to_string(fds[1]);
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(null, 2);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten",
           "tcp", "-noreset", static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a server that dies early shows up as end of file instead
  // of using up the timeout.
  close(fds[1]);
  if (pid_ < 0) {
    close(fds[0]);
    return;
  }
  std::string number;
  pollfd p{fds[0], POLLIN, 0};
  // The 10 seconds apply to each byte. If none arrives, display_ stays empty and Started() is
  // false.
  while (poll(&p, 1, 10000) > 0) {
    char c = 0;
    if (read(fds[0], &c, 1) != 1 || c == '\n') break;
    number += c;
  }
  close(fds[0]);
  if (!number.empty()) display_ = ":" + number;
}

XvfbSession::~XvfbSession() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
}

std::optional<std::string> XvfbSession::Shell(const std::string& command) const {
  const std::string full = "DISPLAY=" + display_ + " " + command;
  FILE* pipe = popen(full.c_str(), "r");
  if (pipe == nullptr) return std::nullopt;
  std::string output;
  std::array<char, 65536> buffer{};
  std::size_t n = 0;
  while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) output.append(buffer.data(), n);
  const int status = pclose(pipe);
  if (status != 0) return std::nullopt;
  return output;
}

bool HavePrograms(const std::vector<std::string>& names) {
  for (const auto& name : names) {
    const std::string command = "command -v " + name + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return false;
  }
  return true;
}

}  // namespace testing_support
