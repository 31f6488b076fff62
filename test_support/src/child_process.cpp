/*
 * Starts child programs with fork and execve, connected through pipes, and collects what they
 * print and how they end. RunChild does a whole run in one call: a single poll loop feeds the
 * input and drains both outputs until they close or the time is up. RunningChild keeps a child
 * alive between calls for line by line dialogue, and its pid_ and pipe ends record what is still
 * to be closed or reaped. Both build an ExecVectors before forking and share Exec for the child's
 * side.
 */
#include "test_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Pipes are made close-on-exec, so a child started by another thread at the
// same time never holds this child's pipe ends open.
void MakePipe(int ends[2]) {
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// The argument and environment vectors, built before fork: the child of a
// test that runs threads may not allocate.
struct ExecVectors {
  std::vector<std::string> strings_of_environment;
  std::vector<char*> argv;
  std::vector<char*> envp;

  // argv points into the strings of `command`, so the command has to outlive this object and stay
  // unchanged until execve.
  explicit ExecVectors(const ChildCommand& command) {
    strings_of_environment = command.environment;
    for (const std::string& name : command.passed_through) {
      bool given = false;
      for (const std::string& setting : command.environment) {
        // The equals sign is part of the comparison, so a given DISPLAY_X=1 does not count as
        // DISPLAY. A setting given explicitly wins over the inherited value.
        given = given || setting.rfind(name + "=", 0) == 0;
      }
      if (const char* value = std::getenv(name.c_str()); value != nullptr && !given) {
        strings_of_environment.push_back(name + "=" + value);
      }
    }
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // Pointers are taken only once the list is complete: a later push_back could move the strings
    // and leave envp dangling.
    for (std::string& setting : strings_of_environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
  }
};

// In the child after fork: only calls that are safe there.
[[noreturn]] void Exec(const ChildCommand& command, ExecVectors& vectors) {
  // _exit skips the exit handlers and stdio buffers copied from the parent, which would otherwise
  // run or be flushed twice. Status 126 means the folder could not be entered, 127 that the
  // program could not be started.
  if (!command.working_directory.empty() && chdir(command.working_directory.c_str()) != 0) {
    _exit(126);
  }
  // execve does not search PATH, so `program` has to be a path; a relative one is resolved after
  // the chdir above.
  execve(command.program.c_str(), vectors.argv.data(), vectors.envp.data());
  _exit(127);
}

// Returns whether the stream is still open: an interrupted or momentarily empty read counts as
// open, end of file and other errors as closed.
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Folds both endings into one number as a shell does: exit status 3 stays 3, and death by SIGKILL
// (9) becomes 137.
int StatusCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<std::string> DefaultPassedThrough() {
  return {"PATH", "HOME", "DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
}

ChildResult RunChild(const ChildOptions& options) {
  int in[2];
  int out[2];
  int err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  // Applies to the whole process. Without it, writing to a child that has already ended would kill
  // the caller instead of failing with EPIPE.
  signal(SIGPIPE, SIG_IGN);
  ExecVectors vectors(options);

  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    // The copies dup2 makes do not inherit close-on-exec, so the standard streams survive execve
    // while the original pipe ends close.
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    Exec(options, vectors);
  }
  // The parent has to drop its copies of the child's ends: while it held a write end itself, the
  // output pipes would never report end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a large chunk could wait for a child that is itself waiting for its output
  // to be read. Non-blocking, the write takes what fits and `written` remembers the rest.
  fcntl(in[1], F_SETFL, O_NONBLOCK);

  ChildResult result;
  const auto deadline = Clock::now() + options.timeout;
  std::size_t chunk = 0;
  std::size_t written = 0;
  auto chunk_due = Clock::now() + (options.input.empty() ? std::chrono::milliseconds(0)
                                                         : options.input[0].pause_before);
  int input_fd = in[1];
  bool out_open = true;
  bool err_open = true;
  while (out_open || err_open) {
    // Closing after the last chunk gives the child its end of input. With close_input off, the
    // pipe stays open until the loop is left.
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
    // Sleeps no longer than the pause before the next chunk. The conversion drops fractions, so 1
    // is added to avoid waking early: 7.4 ms left gives 8, while 120 ms left is capped at 50.
    if (input_fd >= 0 && chunk < options.input.size() && now < chunk_due) {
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
        const ssize_t n = write(input_fd, bytes.data() + written, bytes.size() - written);
        if (n > 0) written += static_cast<std::size_t>(n);
        // The child no longer reads its input; the remaining chunks are dropped, but its output is
        // still collected.
        if (n < 0 && errno == EPIPE) {
          close(input_fd);
          input_fd = -1;
        }
        if (written == bytes.size()) {
          ++chunk;
          written = 0;
          if (chunk < options.input.size()) {
            chunk_due = Clock::now() + options.input[chunk].pause_before;
          }
        }
      }
    }
  }
  if (input_fd >= 0) close(input_fd);
  close(out[0]);
  close(err[0]);
  int status = 0;
  // Reaps the child, also after a kill, so that no zombie remains; a wait interrupted by a signal
  // is repeated.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && !result.timed_out) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

ChildResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input) {
  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  if (!input.empty()) options.input = {{input}};
  return RunChild(options);
}

// Checks before looking at the clock, so even a zero timeout notices a child that has already
// ended. Success reaps the child, after which its pid must not be waited for or signalled again.
std::optional<int> WaitForExit(pid_t pid, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    int status = 0;
    const pid_t ended = waitpid(pid, &status, WNOHANG);
    if (ended == pid) return StatusCode(status);
    if (ended < 0 && errno != EINTR) return std::nullopt;  // not a child of ours
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

RunningChild::RunningChild(const ChildCommand& command) {
  int in[2];
  int out[2];
  MakePipe(in);
  MakePipe(out);
  signal(SIGPIPE, SIG_IGN);
  ExecVectors vectors(command);
  pid_ = fork();
  if (pid_ == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    Exec(command, vectors);
  }
  close(in[0]);
  close(out[1]);
  to_child_ = in[1];
  from_child_ = out[0];
  // After a failed fork the pipe ends are closed and set to -1, which makes Write and ReadLine
  // fail and leaves the destructor nothing to close.
  if (pid_ < 0) {
    close(to_child_);
    close(from_child_);
    to_child_ = from_child_ = -1;
  }
}

RunningChild::~RunningChild() {
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  if (pid_ > 0) {
    // A polite end first, so a sanitizer build can still report; then a sure one.
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      (void)WaitForExit(pid_, std::chrono::seconds(5));
    }
  }
}

// Repeats until all bytes are written, as a pipe may take only part of them. On false, a first
// part may already have reached the child.
bool RunningChild::Write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (to_child_ < 0) return false;
    const ssize_t n = write(to_child_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Bytes after the line break stay in buffer_ for the next call, as does an unfinished line on
// timeout. Text that ends without a line break is not returned at end of file.
std::optional<std::string> RunningChild::ReadLine(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (true) {
    const std::size_t end = buffer_.find('\n');
    if (end != std::string::npos) {
      std::string line = buffer_.substr(0, end);
      buffer_.erase(0, end + 1);
      return line;
    }
    if (from_child_ < 0) return std::nullopt;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{from_child_, POLLIN, 0};
    // Timeout and interruption both go back to the top, where the remaining time is worked out
    // anew.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(from_child_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

// Closing the input first lets a child that reads to the end of its input finish by itself.
std::optional<int> RunningChild::Finish(std::chrono::milliseconds timeout) {
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  if (pid_ <= 0) return std::nullopt;
  const std::optional<int> status = WaitForExit(pid_, timeout);
  // The child is reaped, so its pid is forgotten lest the destructor signal an unrelated process
  // that got the same number. After a timeout it is kept, and the destructor still ends the child.
  if (status) pid_ = -1;
  return status;
}

std::optional<std::string> FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    if (folder.empty()) continue;
    const std::filesystem::path candidate = std::filesystem::path(folder) / name;
    std::error_code ignored;
    // Folders usually pass the X_OK test as well, so they are ruled out separately.
    if (access(candidate.c_str(), X_OK) == 0 &&
        !std::filesystem::is_directory(candidate, ignored)) {
      return candidate.string();
    }
  }
  return std::nullopt;
}

bool HavePrograms(const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (!FindProgram(name)) return false;
  }
  return true;
}

}  // namespace test_support
