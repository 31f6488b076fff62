/*
 * Carries a run's last picture to a separate process over a socket pair, and checks it where it
 * arrives. On the run's side HandToKeeper finds the program, starts it, sends the encoded message,
 * ends its sending direction and waits for one byte in answer. On the other side
 * ReceiveKeptPicture collects bytes until the stream ends and has DecodeKeptPicture accept or
 * refuse them whole. The encoder and the decoder must agree on the order and size of the fields.
 * Waits on the socket are measured against a fixed deadline, so neither side can hang on the
 * other.
 */
#include "kept_picture.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/exit_guard/give_back.h"

// Handed to posix_spawn, so the keeper sees the same DISPLAY or WAYLAND_DISPLAY as the run and
// finds the same desktop.
extern char** environ;

namespace platform::window {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view kMagic = "diffraction-picture 1\n";
// Bounds what the receiver stores as well as what it accepts: 2048 by 2048 pixels are 4194304
// bytes, to which the header is added.
constexpr int kLargestScreenSide = 2048;
constexpr int kLargestWindowSide = 65535;
// Everything before the pixels: 22 bytes of text, 16 for the place, 4 for the screen's size and 48
// for 16 colours, 90 in all. A field added to the message has to be counted here too, since the
// decoder checks this length only once.
constexpr std::size_t kHeaderSize = kMagic.size() + 4 * 4 + 2 * 2 + kPaletteSize * 3;
// One allowance for sending and for the answer together, not for each.
constexpr auto kHandOverTime = std::chrono::seconds(1);
constexpr auto kReceiveTime = std::chrono::seconds(5);

// Lowest byte first, whatever the machine's own order: 640 is 0x0280 and goes out in two bytes as
// 80 02. Bits above the given number of bytes are dropped.
void PutNumber(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFFu);
}

// Takes the number off the front of `in`, which must still hold that many bytes; nothing is
// checked here. The step through unsigned char keeps a byte such as 0x80 from being sign-extended
// over the higher bytes.
std::uint32_t TakeNumber(std::string_view& in, int bytes) {
  std::uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) {
    value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[static_cast<std::size_t>(i)]))
             << (8 * i);
  }
  in.remove_prefix(static_cast<std::size_t>(bytes));
  return value;
}

// A window's position can be negative, for instance on a monitor left of the main one: -5 travels
// as 0xFFFFFFFB and comes back as -5.
int TakeSigned(std::string_view& in) {
  return static_cast<int>(static_cast<std::int32_t>(TakeNumber(in, 4)));
}

int MillisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  // Never negative, because poll takes a negative timeout as a wait without end.
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits for `events` on fd until the deadline: false when it passed first.
bool AwaitReady(int fd, short events, Clock::time_point deadline) {
  while (true) {
    pollfd ready{fd, events, 0};
    const int n = ::poll(&ready, 1, MillisecondsUntil(deadline));
    // Also when the other end has hung up or failed; the caller's next send or read then finds
    // that out.
    if (n > 0) return true;
    // After a signal the loop goes round with the time that is left, so interruptions do not
    // lengthen the wait.
    if (n == 0 || errno != EINTR) return false;
  }
}

bool SendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    if (!AwaitReady(fd, POLLOUT, deadline)) return false;
    // MSG_NOSIGNAL turns a keeper that is gone into an error instead of a SIGPIPE that would end
    // the run. MSG_DONTWAIT leaves the waiting to AwaitReady, which knows the deadline; a partial
    // send just shortens `bytes`.
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

// A path that names an executable file.
bool IsExecutable(const std::filesystem::path& path) {
  std::error_code error;
  // A directory can pass the X_OK test too, hence the check for a regular file. With the error
  // code a missing path gives false instead of an exception.
  return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

// The keeper beside the program's own executable, then where the installed
// programs live, then on PATH: its path, or "" and `tried` says where it was
// looked for.
std::string KeeperPath(std::string& tried) {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  std::vector<std::filesystem::path> places;
  if (!error) places.push_back(self.parent_path() / kKeeperProgram);
#ifdef DIFFRACTION_INSTALLED_KEEPER
  places.emplace_back(DIFFRACTION_INSTALLED_KEEPER);
#endif
  for (const std::filesystem::path& place : places) {
    if (IsExecutable(place)) return place.string();
  }
  if (const char* path = std::getenv("PATH"); path != nullptr) {
    std::string_view directories(path);
    while (!directories.empty()) {
      const std::size_t colon = directories.find(':');
      const std::string_view directory = directories.substr(0, colon);
      // The last entry has no colon after it; removing all that is left ends the loop.
      directories.remove_prefix(colon == std::string_view::npos ? directories.size() : colon + 1);
      // An empty entry, or a relative one, would depend on the current directory.
      if (directory.empty() || directory.front() != '/') continue;
      const std::filesystem::path place = std::filesystem::path(directory) / kKeeperProgram;
      if (IsExecutable(place)) return place.string();
    }
  }
  tried.clear();
  for (const std::filesystem::path& place : places) tried += place.string() + ", ";
  tried += "nor on PATH";
  return "";
}

// The keeper once started, 0 before: a run cut short ends it.
volatile std::sig_atomic_t g_keeper = 0;

// Async-signal-safe: registered with the exit guard.
void EndKeeper() {
  const pid_t keeper = static_cast<pid_t>(g_keeper);
  // Cleared before the kill, so a second call does nothing. The test for a positive pid matters,
  // as kill with 0 would signal the run's own process group.
  g_keeper = 0;
  if (keeper > 0) ::kill(keeper, SIGKILL);
}

// Starts the keeper with `socket` as its descriptor kKeeperSocket: its pid,
// or -1 with errno telling why.
pid_t StartKeeper(const std::string& path, int socket) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  if (posix_spawnattr_init(&attributes) != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return -1;
  }
  sigset_t every_signal;
  sigfillset(&every_signal);
  // These two cannot be caught or ignored, so there is no handling to reset.
  sigdelset(&every_signal, SIGKILL);
  sigdelset(&every_signal, SIGSTOP);
  // HandToKeeper blocks every signal around the start, and a child inherits that mask; without
  // this empty one the keeper would run with its signals blocked. The file actions below take
  // effect in the order they are added: the standard streams first, then the socket on its number,
  // then the closing of all above it.
  sigset_t none;
  sigemptyset(&none);
  // The keeper owns nothing of the run: no terminal, none of its signals
  // or descriptors; its standard streams lead nowhere.
  const bool prepared =
      posix_spawnattr_setflags(
          &attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0 &&
      posix_spawnattr_setsigdefault(&attributes, &every_signal) == 0 &&
      posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDWR, 0) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDOUT_FILENO) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, STDIN_FILENO, STDERR_FILENO) == 0 &&
      posix_spawn_file_actions_adddup2(&actions, socket, kKeeperSocket) == 0 &&
      posix_spawn_file_actions_addclosefrom_np(&actions, kKeeperSocket + 1) == 0;
  pid_t pid = -1;
  char* const arguments[] = {const_cast<char*>(path.c_str()), nullptr};
  if (!prepared) {
    pid = -1;
  } else if (const int failed =
                 posix_spawn(&pid, path.c_str(), &actions, &attributes, arguments, environ);
             failed != 0) {
    pid = -1;
    // posix_spawn returns its error instead of setting errno, where the caller looks for it.
    errno = failed;
  }
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

}  // namespace

std::string EncodeKeptPicture(const KeptPicture& picture) {
  std::string message(kMagic);
  message.reserve(kHeaderSize + picture.screen.pixels().size());
  // Position before size, the order in which DecodeKeptPicture takes them.
  for (int value : {picture.place.x, picture.place.y, picture.place.width, picture.place.height}) {
    PutNumber(message, static_cast<std::uint32_t>(value), 4);
  }
  PutNumber(message, static_cast<std::uint32_t>(picture.screen.width()), 2);
  PutNumber(message, static_cast<std::uint32_t>(picture.screen.height()), 2);
  for (const Rgb colour : picture.palette) {
    message += static_cast<char>(colour.r);
    message += static_cast<char>(colour.g);
    message += static_cast<char>(colour.b);
  }
  for (const std::uint8_t index : picture.screen.pixels()) message += static_cast<char>(index);
  return message;
}

std::optional<KeptPicture> DecodeKeptPicture(std::string_view bytes) {
  // With the full header known to be there, the reads of numbers and colours below need no length
  // checks of their own.
  if (bytes.size() < kHeaderSize || bytes.substr(0, kMagic.size()) != kMagic) return std::nullopt;
  bytes.remove_prefix(kMagic.size());
  KeptPicture picture;
  picture.place.x = TakeSigned(bytes);
  picture.place.y = TakeSigned(bytes);
  picture.place.width = TakeSigned(bytes);
  picture.place.height = TakeSigned(bytes);
  const int width = static_cast<int>(TakeNumber(bytes, 2));
  const int height = static_cast<int>(TakeNumber(bytes, 2));
  const auto within = [](int value, int largest) { return value >= 1 && value <= largest; };
  if (!within(width, kLargestScreenSide) || !within(height, kLargestScreenSide) ||
      !within(picture.place.width, kLargestWindowSide) ||
      !within(picture.place.height, kLargestWindowSide)) {
    return std::nullopt;
  }
  for (Rgb& colour : picture.palette) {
    colour = Rgb{static_cast<std::uint8_t>(bytes[0]), static_cast<std::uint8_t>(bytes[1]),
                 static_cast<std::uint8_t>(bytes[2])};
    bytes.remove_prefix(3);
  }
  // Exactly one byte per pixel must remain: 640 by 480 needs 307200, and a byte too few or too
  // many refuses the message.
  if (bytes.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
    return std::nullopt;
  }
  picture.screen = Framebuffer(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const auto index = static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(y * width + x)]);
      // The window masks indices to four bits when it draws, so 17 would show as colour 1; here it
      // makes the message invalid instead.
      if (index >= kPaletteSize) return std::nullopt;
      picture.screen.Set(x, y, index);
    }
  }
  return picture;
}

std::string HandToKeeper(const KeptPicture& picture) {
  std::string tried;
  const std::string keeper = KeeperPath(tried);
  if (keeper.empty()) return std::string(kKeeperProgram) + " is not at " + tried;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return std::string("no socket for ") + keeper + " (" + std::strerror(errno) + ")";
  }
  // From its start the keeper is known to the signal handlers, which end it
  // with a run cut short: no signal may come between the two.
  exit_guard::AddOnCutShort(EndKeeper);
  sigset_t every_signal;
  sigset_t previous;
  sigfillset(&every_signal);
  pthread_sigmask(SIG_BLOCK, &every_signal, &previous);
  const pid_t pid = StartKeeper(keeper, ends[1]);
  // Kept at once, since the calls before the message is built may change errno.
  const int start_error = errno;
  // Stored while signals are still blocked: one that arrived during the start is delivered when
  // the mask is restored, and its handler then finds the pid.
  if (pid > 0) g_keeper = static_cast<std::sig_atomic_t>(pid);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  ::close(ends[1]);
  if (pid < 0) {
    ::close(ends[0]);
    return "cannot start " + keeper + " (" + std::strerror(start_error) + ")";
  }
  // The keeper is not waited for: it outlives this process by design.
  const Clock::time_point deadline = Clock::now() + kHandOverTime;
  std::string problem;
  if (!SendAll(ends[0], EncodeKeptPicture(picture), deadline)) {
    problem = keeper + " did not take the picture";
  } else {
    ::shutdown(ends[0], SHUT_WR);
    // The shutdown gives the keeper its end of stream, without which it would go on waiting for
    // more of the message. The other direction stays open for the answer.
    char answer = 0;
    if (!AwaitReady(ends[0], POLLIN, deadline)) {
      problem = keeper + " did not show it within a second";
    } else if (::recv(ends[0], &answer, 1, MSG_DONTWAIT) != 1) {
      // The keeper ended or closed its socket without answering. This shows at once because the
      // run closed its own copy of the keeper's end after the start.
      problem = keeper + " could not open its window";
    }
  }
  ::close(ends[0]);
  return problem;
}

std::optional<KeptPicture> ReceiveKeptPicture(int fd) {
  const std::size_t largest = kHeaderSize + static_cast<std::size_t>(kLargestScreenSide) *
                                                static_cast<std::size_t>(kLargestScreenSide);
  const Clock::time_point deadline = Clock::now() + kReceiveTime;
  std::string message;
  char buffer[65536];
  // One read past the largest message is enough to give up, so a sender that never stops cannot
  // fill the memory.
  while (message.size() <= largest) {
    if (!AwaitReady(fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    // The end of the stream is the only mark of a complete message; one cut short gets here too
    // and is refused by its length.
    if (got == 0) return DecodeKeptPicture(message);
    if (got < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return std::nullopt;
    }
    message.append(buffer, static_cast<std::size_t>(got));
  }
  return std::nullopt;
}

}  // namespace platform::window
