/*
 * Forks a child with a pipe on each standard stream, then feeds its input and collects both
 * outputs in one poll loop until both outputs end or the time limit passes. A descriptor of -1
 * means closed throughout, which lets poll skip it and cleanup run over half-closed pairs. The
 * child is reaped last, and its status is kept only if it exited by itself.
 */
#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>

namespace render::testing {

namespace {

void CloseBoth(std::array<int, 2>& pipe_ends) {
  for (int& end : pipe_ends) {
    if (end >= 0) close(end);
    end = -1;
  }
}

}  // namespace

ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::string& input, std::chrono::milliseconds limit) {
  ProgramRun run;
  std::array<int, 2> in{-1, -1};
  std::array<int, 2> out{-1, -1};
  std::array<int, 2> err{-1, -1};
  if (pipe(in.data()) != 0 || pipe(out.data()) != 0 || pipe(err.data()) != 0) return run;

  // Built before the fork, leaving the child only system calls to make. The pointers borrow from
  // program and arguments.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(err[1], STDERR_FILENO);
    CloseBoth(in);
    CloseBoth(out);
    CloseBoth(err);
    execv(program.c_str(), argv.data());
    // Reached only if execv fails; _exit skips the parent's inherited exit handlers and stdio
    // buffers.
    _exit(127);
  }
  // While the parent held these write ends, its reads would never see end of file.
  close(in[0]);
  close(out[1]);
  close(err[1]);
  in[0] = out[1] = err[1] = -1;
  if (pid < 0) {
    CloseBoth(in);
    CloseBoth(out);
    CloseBoth(err);
    return run;
  }

  // Feed the input and read both outputs together, so no pipe fills up.
  signal(SIGPIPE, SIG_IGN);
  std::size_t written = 0;
  if (input.empty()) {
    close(in[1]);
    in[1] = -1;
  } else {
    // A blocking write of a large input could stall while the child waits for its output to be
    // read.
    fcntl(in[1], F_SETFL, O_NONBLOCK);
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  bool killed = false;
  while (out[0] >= 0 || err[0] >= 0) {
    // Recomputed each round, so the limit covers the whole run, not one poll.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      kill(pid, SIGKILL);
      killed = true;
      break;
    }
    std::array<pollfd, 3> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}, {in[1], POLLOUT, 0}}};
    if (poll(fds.data(), fds.size(), static_cast<int>(left.count())) < 0 && errno != EINTR) break;
    for (int k = 0; k < 2; ++k) {
      // A hang-up without data also sets revents; read then returns 0 and the end is closed.
      if (fds[static_cast<std::size_t>(k)].revents == 0) continue;
      int& end = k == 0 ? out[0] : err[0];
      std::string& text = k == 0 ? run.out : run.err;
      char buffer[4096];
      const ssize_t got = read(end, buffer, sizeof buffer);
      if (got > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
      } else {
        close(end);
        end = -1;
      }
    }
    if (in[1] >= 0 && fds[2].revents != 0) {
      const ssize_t put = write(in[1], input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // Closing after the last byte gives the child end of file; a failed write abandons the rest.
      if (put < 0 || written == input.size()) {
        close(in[1]);
        in[1] = -1;
      }
    }
  }
  CloseBoth(in);
  CloseBoth(out);
  CloseBoth(err);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!killed && WIFEXITED(status)) run.exit_status = WEXITSTATUS(status);
  return run;
}

}  // namespace render::testing
