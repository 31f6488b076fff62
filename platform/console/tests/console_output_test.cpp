// The console's text reaches standard output whole, also when standard
// output cannot take it all at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/console/console.h"

namespace platform {
namespace {

// Standard output on a pipe that does not wait for its reader: a write that
// finds the pipe full fails at once with EAGAIN.
class NonBlockingStandardOutput {
 public:
  NonBlockingStandardOutput() {
    std::fflush(stdout);
    ok_ = ::pipe(ends_) == 0 && ::fcntl(ends_[1], F_SETFL, O_NONBLOCK) == 0;
    saved_ = ::dup(STDOUT_FILENO);
    ok_ = ok_ && saved_ >= 0 && ::dup2(ends_[1], STDOUT_FILENO) >= 0;
  }
  ~NonBlockingStandardOutput() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    ::close(ends_[1]);
    ::close(ends_[0]);
  }
  NonBlockingStandardOutput(const NonBlockingStandardOutput&) = delete;
  NonBlockingStandardOutput& operator=(const NonBlockingStandardOutput&) = delete;

  bool ok() const { return ok_; }
  int read_end() const { return ends_[0]; }
  // Standard output back where it was, and no more writer on the pipe.
  void Close() {
    ::dup2(saved_, STDOUT_FILENO);
    ::close(ends_[1]);
    ends_[1] = -1;
  }

 private:
  int ends_[2] = {-1, -1};
  int saved_ = -1;
  bool ok_ = false;
};

TEST(ConsoleOutput, ALongTextIsWrittenWholeThroughAFullPipe) {
  NonBlockingStandardOutput out;
  ASSERT_TRUE(out.ok());
  // Far more than a pipe holds, read slowly, so the writer meets a full pipe.
  const std::string text(1 << 18, 'x');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    for (;;) {
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      const ssize_t got = ::read(out.read_end(), buffer, sizeof buffer);
      if (got <= 0) break;
      received.append(buffer, static_cast<std::size_t>(got));
    }
  });
  WriteConsoleText(text);
  out.Close();
  reader.join();
  EXPECT_EQ(received.size(), text.size());
}

}  // namespace
}  // namespace platform
