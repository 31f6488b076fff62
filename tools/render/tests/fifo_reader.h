// A FIFO read to its end on a thread of its own, for the tests of programs
// that write into one.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>

namespace tools::render {

// Reads a FIFO on its own thread. The test holds a writer of its own until
// the child has ended, so the reader sees the end only then, whether or not
// the child ever opened the FIFO.
class FifoReader {
 public:
  explicit FifoReader(const std::filesystem::path& path) {
    read_end_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    held_writer_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) & ~O_NONBLOCK);
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t got = read(read_end_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~FifoReader() { (void)Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  const std::string& Finish() {
    if (held_writer_ >= 0) close(held_writer_);
    held_writer_ = -1;
    if (thread_.joinable()) thread_.join();
    if (read_end_ >= 0) close(read_end_);
    read_end_ = -1;
    return received_;
  }

 private:
  int read_end_ = -1;
  int held_writer_ = -1;
  std::thread thread_;
  std::string received_;
};

}  // namespace tools::render
