/*
 * Runs a child process while one poll loop feeds its standard input and collects its two output
 * streams, so a full pipe on one stream does not stall the others. RunChild forks with three
 * pipes; the child puts them in place and executes the program, and the parent writes the chunks
 * in order, each after its pause. The loop ends when both outputs have closed or the deadline has
 * passed, and then the child is reaped. MakeTempDirectory stands apart and keeps its own list of
 * directories to remove at exit.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>

namespace testing_support {

namespace {

using Clock = std::chrono::steady_clock;

// Close-on-exec keeps the raw pipe ends out of the executed program; the copies made by dup2 lack
// the flag and survive. A stray write end would hold back the end of file.
void MakePipe(int fds[2]) {
  if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// Returns whether the stream is still open: false at end of file or on a real error, true after
// data or a read to be retried. One call takes at most 64 KiB, and the poll loop comes back for
// the rest.
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

}  // namespace

ChildResult RunChild(const ChildOptions& options) {
  int in[2];
  int out[2];
  int err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  // With the signal ignored, writing to a child that has closed its input fails with EPIPE, which
  // the loop handles, instead of killing the test process.
  signal(SIGPIPE, SIG_IGN);

  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    if (!options.working_directory.empty() && chdir(options.working_directory.c_str()) != 0) {
      _exit(126);
    }
    std::vector<std::string> env_strings = options.environment;
    for (const char* name : {"PATH", "HOME", "DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS",
                             "UBSAN_OPTIONS"}) {
      bool given = false;
      // A value given by the caller wins: with "HOME=/x" in the options, the inherited HOME is not
      // added.
      for (const auto& e : env_strings) given = given || e.rfind(std::string(name) + "=", 0) == 0;
      if (const char* value = std::getenv(name); value != nullptr && !given) {
        env_strings.push_back(std::string(name) + "=" + value);
      }
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(options.program.c_str()));
    for (const auto& a : options.arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& e : env_strings) envp.push_back(e.data());
    envp.push_back(nullptr);
    execve(options.program.c_str(), argv.data(), envp.data());
    // Reached only when execve fails. _exit skips the atexit handlers copied from the parent,
    // which would delete the parent's temporary directories.
    _exit(127);
  }
  // The parent must drop its copies of the child's ends: while it held a write end itself, the
  // outputs would never reach end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  ChildResult result;
  const auto deadline = Clock::now() + options.timeout;
  std::size_t chunk = 0;
  std::size_t written = 0;
  auto chunk_due = Clock::now() +
                   (options.input.empty() ? std::chrono::milliseconds(0) : options.input[0].pause_before);
  int input_fd = in[1];
  bool out_open = true;
  bool err_open = true;
  while (out_open || err_open) {
    if (input_fd >= 0 && chunk >= options.input.size() && options.close_input) {
      close(input_fd);
      input_fd = -1;
    }
    const auto now = Clock::now();
    if (now >= deadline) {
      kill(pid, SIGKILL);
      result.timed_out = true;
      break;
    }
    pollfd fds[3];
    nfds_t count = 0;
    if (out_open) fds[count++] = {out[0], POLLIN, 0};
    if (err_open) fds[count++] = {err[0], POLLIN, 0};
    const bool want_write = input_fd >= 0 && chunk < options.input.size() && now >= chunk_due;
    if (want_write) fds[count++] = {input_fd, POLLOUT, 0};
    int wait_ms = 50;
    if (input_fd >= 0 && chunk < options.input.size() && now < chunk_due) {
      // The cast drops the fraction, so 1 ms is added: 3.4 ms left gives a wait of 4, not a
      // wake-up just before the chunk is due.
      wait_ms = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(chunk_due - now).count() + 1);
      if (wait_ms > 50) wait_ms = 50;
    }
    poll(fds, count, wait_ms);
    for (nfds_t k = 0; k < count; ++k) {
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == out[0]) out_open = Drain(out[0], result.output);
      if (fds[k].fd == err[0]) err_open = Drain(err[0], result.errors);
      if (fds[k].fd == input_fd) {
        const std::string& bytes = options.input[chunk].bytes;
        // The pipe may take only part of a chunk; `written` remembers how far it got, and the next
        // round goes on from there.
        const ssize_t n = write(input_fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        if (n < 0 && errno == EPIPE) {
          close(input_fd);
          input_fd = -1;
        }
        if (written == bytes.size()) {
          ++chunk;
          written = 0;
          if (chunk < options.input.size()) chunk_due = Clock::now() + options.input[chunk].pause_before;
        }
      }
    }
  }
  if (input_fd >= 0) close(input_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status)) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

std::string MakeTempDirectory() {
  std::string pattern = (std::filesystem::temp_directory_path() / "diffraction-test-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  static std::vector<std::string> made;
  // The list is constructed before the handler is registered, and exit undoes the two in reverse
  // order, so the handler still finds the list alive.
  static const bool cleanup_registered = [] {
    std::atexit([] {
      for (const auto& dir : made) {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
      }
    });
    return true;
  }();
  (void)cleanup_registered;
  made.push_back(pattern);
  return pattern;
}

}  // namespace testing_support
