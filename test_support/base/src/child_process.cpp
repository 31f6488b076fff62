/*
 * Starts programs with fork and execve in three ways: run to the end with scripted input, on
 * descriptors the caller owns, or kept open for an exchange line by line. The strings for execve
 * are gathered before each fork, so the child works on ready memory. RunChild goes through Spawn,
 * then PollUntilOutputsEnd with an InputFeeder, then Reap. RunningChild holds its process id and
 * pipe ends between calls, and WaitForExit is the timed reap it shares with outside callers. Once
 * a process is reaped its id must not be used again.
 */
#include "test_support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;

// Pipes are made close-on-exec, so a child started by another thread at the
// same time never holds this child's pipe ends open.
void MakePipe(int ends[2]) {
  // The copies dup2 puts on descriptors 0 to 2 do not carry the close-on-exec flag, so the program
  // keeps those while the original ends vanish at execve.
  if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
}

// The argument and environment vectors, built before fork: the child of a
// test that runs threads may not allocate.
struct ExecVectors {
  // Owns the settings that envp points into, so it must be complete before those pointers are
  // taken: a later push_back could move the strings. argv points into the command itself, which
  // must therefore outlive the exec.
  std::vector<std::string> strings_of_environment;
  std::vector<char*> argv;
  std::vector<char*> envp;

  explicit ExecVectors(const ChildCommand& command) {
    strings_of_environment = command.environment;
    for (const std::string& name : command.passed_through) {
      bool given = false;
      for (const std::string& setting : command.environment) {
        // The match counts only at position 0: "PATH=/x" gives PATH, "MYPATH=/x" does not.
        given = given || setting.rfind(name + "=", 0) == 0;
      }
      // A setting in the command wins over the inherited one, and a name unset here is left out
      // rather than passed as empty.
      if (const char* value = std::getenv(name.c_str()); value != nullptr && !given) {
        strings_of_environment.push_back(name + "=" + value);
      }
    }
    argv.push_back(const_cast<char*>(command.program.c_str()));
    for (const std::string& argument : command.arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    for (std::string& setting : strings_of_environment) envp.push_back(setting.data());
    envp.push_back(nullptr);
  }
};

// In the child after fork: only calls that are safe there.
[[noreturn]] void Exec(const ChildCommand& command, ExecVectors& vectors) {
  // A failure here shows up as exit status 126, and a failed execve as 127, so the caller sees a
  // child that ended, not an exception. _exit keeps the child from flushing stdio buffers copied
  // from the test.
  if (!command.working_directory.empty() && chdir(command.working_directory.c_str()) != 0) {
    _exit(126);
  }
  for (const std::string& step : command.working_path) {
    if (chdir(step.c_str()) != 0) _exit(126);
  }
  execve(command.program.c_str(), vectors.argv.data(), vectors.envp.data());
  _exit(127);
}

// One read per call; the result says whether the stream is still open. End of file gives false,
// while an interrupted or empty read gives true so that the caller polls again.
bool Drain(int fd, std::string& into) {
  char buffer[65536];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n > 0) {
    into.append(buffer, static_cast<std::size_t>(n));
    return true;
  }
  return n < 0 && (errno == EINTR || errno == EAGAIN);
}

// Exit status 3 stays 3; an end by SIGKILL (9) becomes 137.
int StatusCode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::vector<std::string> DefaultPassedThrough() {
  return {"PATH", "HOME", "DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"};
}

namespace {

// A started child and the test's ends of its three pipes.
struct SpawnedChild {
  pid_t pid = -1;
  int input = -1;   // its standard input, non-blocking
  int output = -1;  // its standard output
  int errors = -1;  // its standard error
};

// Starts the child with its standard input, output and error on pipes.
SpawnedChild Spawn(const ChildCommand& command) {
  int in[2];
  int out[2];
  int err[2];
  MakePipe(in);
  MakePipe(out);
  MakePipe(err);
  // Without this, writing to a child that has closed its input would end the test itself; ignored,
  // the write fails with EPIPE, which InputFeeder::Write handles. The setting holds for the whole
  // process.
  signal(SIGPIPE, SIG_IGN);
  ExecVectors vectors(command);

  const pid_t pid = fork();
  if (pid < 0) {
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
    throw std::runtime_error("fork failed");
  }
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    Exec(command, vectors);
  }
  // The parent must drop the child's ends: while it held a write end of the outputs, they would
  // not reach end of file and PollUntilOutputsEnd would run to its deadline.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  // A blocking write of a large chunk could stall the loop that also drains the outputs, leaving
  // parent and child each waiting for the other.
  fcntl(in[1], F_SETFL, O_NONBLOCK);
  return {.pid = pid, .input = in[1], .output = out[0], .errors = err[0]};
}

// Writes the input's chunks to the child as they come due, each after its
// pause, and closes its standard input after the last when asked to.
class InputFeeder {
 public:
  // Takes over the descriptor but only refers to the chunks, so the options must outlive the
  // feeder. The first pause counts from here.
  InputFeeder(int fd, const ChildOptions& options)
      : fd_(fd),
        chunks_(options.input),
        close_at_end_(options.close_input),
        chunk_due_(Clock::now() +
                   (chunks_.empty() ? std::chrono::milliseconds(0) : chunks_[0].pause_before)) {}
  ~InputFeeder() { Close(); }
  InputFeeder(const InputFeeder&) = delete;
  InputFeeder& operator=(const InputFeeder&) = delete;

  void CloseIfDone() {
    if (fd_ >= 0 && chunk_ >= chunks_.size() && close_at_end_) Close();
  }
  // The descriptor to poll for writing now, or -1 when nothing is due.
  int DueFd(Clock::time_point now) const {
    // An idle pipe is nearly always writable, so offering it before a chunk is due would make poll
    // return at once, over and over.
    return fd_ >= 0 && chunk_ < chunks_.size() && now >= chunk_due_ ? fd_ : -1;
  }
  // How long a poll may wait, at most `longest`, before a chunk comes due.
  int WaitMs(Clock::time_point now, int longest) const {
    if (fd_ < 0 || chunk_ >= chunks_.size() || now >= chunk_due_) return longest;
    // The cast rounds down, so one is added to avoid waking early: 2.7 ms left gives 2 + 1 = 3.
    // With 300 ms left and a longest wait of 50, the result is 50.
    const auto due_in =
        std::chrono::duration_cast<std::chrono::milliseconds>(chunk_due_ - now).count() + 1;
    return due_in > longest ? longest : static_cast<int>(due_in);
  }
  bool Owns(int fd) const { return fd_ >= 0 && fd == fd_; }
  // Writes what the pipe takes of the current chunk; a child that no longer
  // reads gets no more.
  void Write() {
    const std::string& bytes = chunks_[chunk_].bytes;
    // The pipe may take only part: if 65536 of 100000 bytes go in, written_ keeps the place and
    // the other 34464 follow on later calls. A full pipe leaves written_ as it was.
    const ssize_t n = write(fd_, bytes.data() + written_, bytes.size() - written_);
    if (n > 0) written_ += static_cast<std::size_t>(n);
    if (n < 0 && errno == EPIPE) Close();
    if (written_ == bytes.size()) {
      ++chunk_;
      written_ = 0;
      // The next pause starts when this chunk has been written in full, not when it came due.
      if (chunk_ < chunks_.size()) chunk_due_ = Clock::now() + chunks_[chunk_].pause_before;
    }
  }
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  const std::vector<InputChunk>& chunks_;
  bool close_at_end_;
  std::size_t chunk_ = 0;
  std::size_t written_ = 0;
  Clock::time_point chunk_due_;
};

// Collects the child's output and error and feeds its input until both of
// its outputs end; false when the deadline came first.
bool PollUntilOutputsEnd(const SpawnedChild& child, InputFeeder& feeder, ChildResult& result,
                         Clock::time_point deadline) {
  bool out_open = true;
  bool err_open = true;
  // The end of both outputs decides, not the child's exit, so a grandchild that still holds one
  // keeps the loop going up to the deadline.
  while (out_open || err_open) {
    feeder.CloseIfDone();
    const auto now = Clock::now();
    if (now >= deadline) return false;
    pollfd fds[3];
    nfds_t count = 0;
    if (out_open) fds[count++] = {child.output, POLLIN, 0};
    if (err_open) fds[count++] = {child.errors, POLLIN, 0};
    if (const int due = feeder.DueFd(now); due >= 0) fds[count++] = {due, POLLOUT, 0};
    poll(fds, count, feeder.WaitMs(now, 50));
    for (nfds_t k = 0; k < count; ++k) {
      // Hang-ups and errors count as well as data: Drain has to see the end of file, and Write has
      // to see EPIPE.
      if (fds[k].revents == 0) continue;
      if (fds[k].fd == child.output) out_open = Drain(child.output, result.output);
      if (fds[k].fd == child.errors) err_open = Drain(child.errors, result.errors);
      if (feeder.Owns(fds[k].fd)) feeder.Write();
    }
  }
  return true;
}

// Waits for the child to end and records how it did.
void Reap(pid_t pid, ChildResult& result) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Relies on timed_out being set before the call: after a timeout exit_status stays -1 even if
  // the child managed to exit before the kill.
  if (WIFEXITED(status) && !result.timed_out) result.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
}

}  // namespace

ChildResult RunChild(const ChildOptions& options) {
  const SpawnedChild child = Spawn(options);
  ChildResult result;
  {
    // The inner scope closes the child's input before Reap, so a child that has ended its outputs
    // but still reads gets end of file instead of holding up the wait.
    InputFeeder feeder(child.input, options);
    if (!PollUntilOutputsEnd(child, feeder, result, Clock::now() + options.timeout)) {
      kill(child.pid, SIGKILL);
      result.timed_out = true;
    }
  }
  close(child.output);
  close(child.errors);
  Reap(child.pid, result);
  return result;
}

ChildResult RunToEnd(const std::string& program, const std::vector<std::string>& arguments,
                     const std::string& input) {
  ChildOptions options;
  options.program = program;
  options.arguments = arguments;
  // One chunk without a pause; with no chunks the feeder closes the input on the first pass.
  if (!input.empty()) options.input = {{input}};
  return RunChild(options);
}

namespace {

// In the child after fork: its limits, signals and descriptors, then the
// command.
[[noreturn]] void BecomeChild(const ChildCommand& command, ExecVectors& vectors, int input,
                              int output, int errors, const ChildStart& start) {
  if (start.file_size_limit) {
    const struct rlimit limit = {*start.file_size_limit, *start.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (start.core_files) {
    const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
  }
  // execve resets caught signals but keeps ignored ones, such as the SIGPIPE that Spawn ignores,
  // so each is reset by hand. The ignored list must come after, or this loop would undo it.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  for (const int signal_number : start.ignored_signals) signal(signal_number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  const int targets[] = {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO};
  const int sources[] = {input, output, errors};
  for (int k = 0; k < 3; ++k) {
    // -1 closes the target, so the program does not inherit the test's own stream there.
    if (sources[k] < 0) {
      close(targets[k]);
    } else if (sources[k] != targets[k]) {
      dup2(sources[k], targets[k]);
    }
  }
  Exec(command, vectors);
}

}  // namespace

pid_t StartWithDescriptors(const ChildCommand& command, int input, int output, int errors,
                           const ChildStart& start) {
  ExecVectors vectors(command);
  const pid_t pid = fork();
  // Only the child goes past this line, and BecomeChild does not return.
  if (pid != 0) return pid < 0 ? -1 : pid;
  BecomeChild(command, vectors, input, output, errors, start);
}

ReapedStart StartUnderSubreaper(const ChildCommand& command, int input, int output, int errors) {
  ExecVectors vectors(command);
  int report[2];
  MakePipe(report);
  const pid_t reaper = fork();
  if (reaper < 0) {
    close(report[0]);
    close(report[1]);
    return {};
  }
  if (reaper == 0) {
    // Only calls that are safe after fork from here on.
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t child = fork();
    if (child == 0) BecomeChild(command, vectors, input, output, errors, {});
    ProcessEnding ending;
    // Waiting for -1 takes in adopted processes as well as the direct child. The loop ends when
    // waitpid fails with no children left; an interrupted wait is repeated and writes no record.
    while ((ending.pid = waitpid(-1, &ending.status, 0)) > 0 || errno == EINTR) {
      if (ending.pid > 0) (void)!write(report[1], &ending, sizeof ending);
    }
    _exit(0);
  }
  close(report[1]);
  return {reaper, report[0]};
}

// Checks every 10 ms, and at least once even with a zero timeout. A pid that is not a child of
// this process gives nothing straight away.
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
  // A failed fork does not throw here as it does in Spawn: started() is then false and the other
  // methods return false or nothing.
  if (pid_ < 0) {
    close(to_child_);
    close(from_child_);
    to_child_ = from_child_ = -1;
  }
}

RunningChild::~RunningChild() {
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  // Finish sets pid_ to -1 once it has reaped the child, so no signal goes to an id the system may
  // have given to another process.
  if (pid_ > 0) {
    // A polite end first, so a sanitizer build can still report; then a sure one.
    kill(pid_, SIGTERM);
    if (!WaitForExit(pid_, std::chrono::seconds(5))) {
      kill(pid_, SIGKILL);
      (void)WaitForExit(pid_, std::chrono::seconds(5));
    }
  }
}

// This pipe is blocking, so the call waits while the child leaves it full. On false, part of the
// bytes may already have been delivered.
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

// Reads may bring several lines, and the rest stays in buffer_: after "a\nb\nc" the calls give
// "a", then "b" without reading, and "c" waits for its line end. Text left without one at the end
// of the output is not returned.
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
    // A timeout or an interrupted poll goes back to the top, where the deadline decides.
    if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
    char chunk[4096];
    const ssize_t got = read(from_child_, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return std::nullopt;
    buffer_.append(chunk, static_cast<std::size_t>(got));
  }
}

std::optional<int> RunningChild::Finish(std::chrono::milliseconds timeout) {
  if (to_child_ >= 0) close(to_child_);
  to_child_ = -1;
  if (pid_ <= 0) return std::nullopt;
  const std::optional<int> status = WaitForExit(pid_, timeout);
  // After a timeout pid_ is kept, so Finish can be called again and the destructor still ends the
  // child.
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
    // Directories pass the X_OK check too when they can be searched, so they are ruled out
    // separately.
    if (access(candidate.c_str(), X_OK) == 0 &&
        !std::filesystem::is_directory(candidate, ignored)) {
      return candidate.string();
    }
  }
  return std::nullopt;
}

bool HavePrograms(const std::vector<std::string>& names) {
  return MissingPrograms(names).empty();
}

std::string MissingPrograms(const std::vector<std::string>& names) {
  std::string missing;
  for (const std::string& name : names) {
    if (FindProgram(name)) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  return missing;
}

bool InContinuousIntegration() {
  const char* ci = std::getenv("CI");
  // Only the exact text "true" counts; CI=1 does not.
  return ci != nullptr && std::string_view(ci) == "true";
}

}  // namespace test_support
