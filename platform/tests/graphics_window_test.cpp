// A real window under Xvfb: the probe draws the program's frame and labels,
// xwd takes the window's picture, and every pixel of it must be the screen's
// pixel scaled by the window's whole-number factor.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "graphics_test_support.h"
#include "platform/display.h"
#include "platform/graphics.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Tries fixed directories rather than PATH, and only names the user may execute count. The result
// is a full path because Child starts programs with execv, which does no PATH search.
std::optional<std::string> FindProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
    const fs::path path = fs::path(dir) / name;
    if (::access(path.c_str(), X_OK) == 0) return path.string();
  }
  return std::nullopt;
}

// A child process with pipes to its standard input and output; killed and
// reaped at the end of the scope.
class Child {
 public:
  Child(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
        int pass_fd = -1) {
    // If a pipe can't be made, the constructor returns with pid_ still -1. A failed fork leaves -1
    // there too, so started() covers both.
    int in[2];
    int out[2];
    // Close-on-exec keeps these ends out of every program started later. The dup2 copies on
    // descriptors 0 and 1 don't carry the flag, so they alone survive the exec. If a child
    // inherited the write end of its own input, closing to_child_ would never give it end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      // Descriptor flags belong to one process, so clearing close-on-exec here leaves the parent's
      // copy as it was.
      if (pass_fd >= 0) ::fcntl(pass_fd, F_SETFD, 0);
      // putenv keeps the pointer instead of copying; the strings in extra_env outlive the execv
      // that follows.
      for (const std::string& setting : extra_env) ::putenv(const_cast<char*>(setting.c_str()));
      std::vector<char*> args;
      for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
      // execv needs a null pointer after the last argument. If it returns at all it has failed,
      // and _exit leaves without running the test's exit handlers or flushing its copied stdio
      // buffers; Finish then reports 127.
      args.push_back(nullptr);
      ::execv(args[0], args.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_child_ = in[1];
    from_child_ = out[0];
  }
  ~Child() {
    if (to_child_ >= 0) ::close(to_child_);
    if (from_child_ >= 0) ::close(from_child_);
    // The guard matters because kill with -1 would signal every process the user may signal.
    // Finish sets pid_ to -1 once the child is reaped, so a reused process id is never hit.
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  bool started() const { return pid_ > 0; }

  // One line of the child's output, or nothing after the timeout.
  std::optional<std::string> ReadLine(std::chrono::milliseconds timeout) {
    // One deadline for the whole call, so output that trickles in without a newline can't extend
    // the wait.
    const auto deadline = Clock::now() + timeout;
    while (true) {
      const std::size_t end = buffer_.find('\n');
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        // Bytes after the newline stay in buffer_ for the next call.
        buffer_.erase(0, end + 1);
        return line;
      }
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      // The cast drops fractions, so less than a millisecond left already counts as timed out.
      if (left.count() <= 0) return std::nullopt;
      pollfd ready{from_child_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char chunk[256];
      const ssize_t got = ::read(from_child_, chunk, sizeof chunk);
      // End of file lands here when the child exits; an unfinished last line is not returned.
      if (got <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<std::size_t>(got));
    }
  }

  // Closes its standard input and waits up to the timeout for its exit status.
  std::optional<int> Finish(std::chrono::milliseconds timeout) {
    ::close(to_child_);
    to_child_ = -1;
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // Death by a signal is mapped as shells do it: SIGTERM, 15, gives 143, which can't pass
        // for a clean 0.
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // On a timeout pid_ is kept, so the destructor still terminates and reaps the child.
    return std::nullopt;
  }

 private:
  pid_t pid_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
  std::string buffer_;
};

// The bytes are widened before shifting, since a promoted int could overflow at << 24. Bytes 00 00
// 05 00 give 1280. The caller makes sure that offset + 3 is inside the vector.
std::uint32_t BigEndian32(const std::vector<std::uint8_t>& bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) << 24 |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 8 | bytes[offset + 3];
}

// A zero mask gives 0; without the test for it the loop would never end. 0x00FF00 gives 8.
int LowestBit(std::uint32_t mask) {
  int shift = 0;
  while (mask != 0 && (mask & 1u) == 0) {
    mask >>= 1;
    ++shift;
  }
  return shift;
}

// A true-colour window dump of xwd (its ZPixmap format, 24 or 32 bits per
// pixel), as RGB.
std::optional<graphics_test::RgbImage> ReadXwd(const std::vector<std::uint8_t>& bytes,
                                               std::string& problem) {
  // The header fields are 32-bit words, and the last one read, index 19, ends at byte 80. The
  // comma in these returns stores the reason before yielding the empty result.
  if (bytes.size() < 100) return problem = "short file", std::nullopt;
  const auto field = [&](int index) {
    return BigEndian32(bytes, static_cast<std::size_t>(index) * 4);
  };
  const std::uint32_t header_size = field(0);
  const std::uint32_t version = field(1);
  const std::uint32_t format = field(2);
  const std::uint32_t width = field(4);
  const std::uint32_t height = field(5);
  const std::uint32_t byte_order = field(7);
  const std::uint32_t bits_per_pixel = field(11);
  const std::uint32_t bytes_per_line = field(12);
  const std::uint32_t red_mask = field(14);
  const std::uint32_t green_mask = field(15);
  const std::uint32_t blue_mask = field(16);
  const std::uint32_t colours = field(19);
  if (version != 7 || format != 2) return problem = "not an xwd ZPixmap", std::nullopt;
  if (bits_per_pixel != 32 && bits_per_pixel != 24)
    return problem = "not true colour", std::nullopt;
  // The pixels follow the header, whose stated size includes the window's name, and a colour table
  // of 12 bytes an entry.
  const std::size_t data = header_size + static_cast<std::size_t>(colours) * 12;
  if (bytes.size() < data + static_cast<std::size_t>(bytes_per_line) * height) {
    return problem = "truncated pixels", std::nullopt;
  }
  graphics_test::RgbImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.pixels.resize(static_cast<std::size_t>(width) * height);
  const std::size_t pixel_bytes = bits_per_pixel / 8;
  for (std::uint32_t y = 0; y < height; ++y) {
    for (std::uint32_t x = 0; x < width; ++x) {
      // Rows are stepped by bytes_per_line, not width * pixel_bytes, because a row may end in
      // padding.
      const std::size_t at = data + static_cast<std::size_t>(y) * bytes_per_line + x * pixel_bytes;
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < pixel_bytes; ++i) {
        const std::uint32_t byte = bytes[at + i];
        // Order 0 means the least significant byte comes first. With 24 bits, bytes 11 22 33 (hex)
        // become 0x332211 in that order and 0x112233 in the other.
        value |= byte_order == 0 ? byte << (8 * i) : byte << (8 * (pixel_bytes - 1 - i));
      }
      image.pixels[static_cast<std::size_t>(y) * width + x] = {
          static_cast<std::uint8_t>((value & red_mask) >> LowestBit(red_mask)),
          static_cast<std::uint8_t>((value & green_mask) >> LowestBit(green_mask)),
          static_cast<std::uint8_t>((value & blue_mask) >> LowestBit(blue_mask))};
    }
  }
  return image;
}

// The window's picture against the screen scaled by scale; "" when equal.
std::string CompareScaled(const graphics_test::RgbImage& window,
                          const platform::Framebuffer& screen, const platform::Palette& palette,
                          int scale) {
  // Checked first because the loop relies on it: with equal sizes x / scale and y / scale stay
  // inside the screen. At scale 2, window columns 0 and 1 both read screen column 0, and 1279
  // reads 639.
  if (window.width != screen.width() * scale || window.height != screen.height() * scale) {
    std::ostringstream size;
    size << "window " << window.width << "x" << window.height << ", expected "
         << screen.width() * scale << "x" << screen.height() * scale;
    return size.str();
  }
  long differing = 0;
  std::ostringstream first;
  for (int y = 0; y < window.height; ++y) {
    for (int x = 0; x < window.width; ++x) {
      if (window.At(x, y) == palette[screen.At(x / scale, y / scale)]) continue;
      // Only the first mismatch in row order is located; later ones are just counted.
      if (differing++ == 0) first << "first difference at (" << x << ", " << y << ")";
    }
  }
  if (differing == 0) return "";
  first << ", " << differing << " pixels differ";
  return first.str();
}

TEST(RealWindowTest, ShowsTheFrameAndLabelsPixelExactUnderXvfb) {
  const auto xvfb = FindProgram("Xvfb");
  const auto xwd = FindProgram("xwd");
  if (!xvfb || !xwd) GTEST_SKIP() << "Xvfb or xwd is not installed";

  // Xvfb picks a free display and writes its number on the given descriptor.
  int display_pipe[2];
  ASSERT_EQ(::pipe2(display_pipe, O_CLOEXEC), 0);
  // The server gets the pipe's write end under the same number as in its arguments. The parent
  // then closes its own copy, so a server that dies gives end of file at once instead of a full
  // poll timeout. Being declared before the probe, the server is also destroyed after it.
  Child server({*xvfb, "-displayfd", std::to_string(display_pipe[1]), "-screen", "0",
                "1280x1024x24", "-nolisten", "tcp"},
               {}, display_pipe[1]);
  ::close(display_pipe[1]);
  ASSERT_TRUE(server.started());
  std::string display_number;
  {
    pollfd ready{display_pipe[0], POLLIN, 0};
    char chunk[32];
    // The number may arrive in pieces, so reading goes on to the newline; the 20 seconds apply to
    // each wait.
    while (::poll(&ready, 1, 20000) > 0) {
      const ssize_t got = ::read(display_pipe[0], chunk, sizeof chunk);
      if (got <= 0) break;
      display_number.append(chunk, static_cast<std::size_t>(got));
      if (display_number.find('\n') != std::string::npos) break;
    }
    ::close(display_pipe[0]);
  }
  while (!display_number.empty() && display_number.back() == '\n') display_number.pop_back();
  ASSERT_FALSE(display_number.empty()) << "Xvfb did not start";
  const std::string display = "DISPLAY=:" + display_number;

  Child probe(
      {DIFFRACTION_TEST_WINDOW_PROBE, DIFFRACTION_TEST_DRIVER_DIR},
      {display, "SDL_VIDEODRIVER=x11",
       "LSAN_OPTIONS=print_suppressions=0:suppressions=" DIFFRACTION_TEST_LSAN_SUPPRESSIONS});
  const auto ready = probe.ReadLine(std::chrono::seconds(30));
  ASSERT_TRUE(ready.has_value()) << "the probe did not report its window";
  std::istringstream words(*ready);
  std::string word;
  unsigned long window_id = 0;
  long long startup_us = 0;
  words >> word >> window_id >> startup_us;
  ASSERT_EQ(word, "ready");
  std::printf("window start-up to the first frame: %.1f ms\n",
              static_cast<double>(startup_us) / 1000);
  ::testing::Test::RecordProperty("window_startup_us", std::to_string(startup_us));

  // The same screen drawn here without a display.
  platform::ResetGraphics();
  platform::UseHeadlessDisplay();
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  platform::DetectGraph(driver, mode);
  platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
  platform::SetColor(15);
  platform::Rectangle(155, 105, 255, 205);
  // These drawing calls must match what the probe draws, pixel for pixel. The \x88 escape is one
  // byte and ends only because "o" is no hex digit.
  platform::OutTextXY(10, 10, "(spacja - przerwa)(inny klawisz - przes\x88ona)");
  platform::OutTextXY(120, 70, "wyglad przeslony");
  platform::OutTextXY(350, 30, "wyglad ekranu");
  platform::OutTextXY(20, 350, "klawisz k - koniec");

  // 1280 x 1024 holds the 640 x 480 screen twice over, not three times.
  constexpr int kScale = 2;
  graphics_test::ScratchDirectory scratch;
  const fs::path dump = scratch.path() / "window.xwd";
  // Starts non-empty so that the loop runs at least once.
  std::string difference = "no picture taken";
  // The window may take a moment to show its first frames.
  for (int attempt = 0; attempt < 30 && !difference.empty(); ++attempt) {
    Child grab({*xwd, "-silent", "-id", std::to_string(window_id), "-out", dump.string()},
               {display});
    // A failed xwd or an unreadable dump ends the test at once; only a pixel or size difference is
    // retried, with 100 ms between attempts.
    ASSERT_EQ(grab.Finish(std::chrono::seconds(20)), std::optional<int>(0)) << "xwd failed";
    std::string problem;
    const auto picture = ReadXwd(graphics_test::ReadFile(dump), problem);
    ASSERT_TRUE(picture.has_value()) << problem;
    difference = CompareScaled(*picture, platform::Screen(), platform::ScreenPalette(), kScale);
    if (!difference.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(difference, "");
  // Closing the probe's input is all the test does to end it, and it must then exit with 0 by
  // itself.
  EXPECT_EQ(probe.Finish(std::chrono::seconds(20)), std::optional<int>(0));
  platform::ResetGraphics();
}

}  // namespace
