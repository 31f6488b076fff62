#include "platform/terminal/terminal_input.h"

#include <poll.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string>

#include "platform/exit_guard/give_back.h"

namespace platform {
namespace {

// One read at a time, well below the queue's room, so that input replayed
// from a file is never dropped for lack of space: the keyboard pumps only an
// empty queue, and each byte gives at most one key (plus one at the end).
constexpr std::size_t kReadChunk = 512;
// How much input that makes no key one Pump reads on at most once its wait is
// over: enough that such input passes at the speed of reading, little enough
// that the window's events are not held up.
constexpr std::size_t kDrainLimit = std::size_t{1} << 20;

// The terminal's state, shared with the signal handlers: plain data written
// before the handlers can see it.
struct TerminalMode {
  int fd = -1;
  termios original{};
  termios cbreak{};
};
TerminalMode g_mode;
// KeepReadAhead's bytes, for the key source of g_read_ahead_fd.
std::string g_read_ahead;
int g_read_ahead_fd = -1;
// Until when answers to the display's questions may still come on
// g_read_ahead_fd (the wait for them ended first), as the steady clock's
// count since its epoch.
std::chrono::steady_clock::rep g_answers_due = 0;

std::chrono::steady_clock::time_point AnswersDue() {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(g_answers_due));
}
volatile std::sig_atomic_t g_terminal_held = 0;    // taken and not released
volatile std::sig_atomic_t g_terminal_cbreak = 0;  // in cbreak mode now

// Sets the terminal's mode at once (not waiting for output that a stopped
// terminal may never take), even from a background process group, where
// tcsetattr would otherwise stop the process with SIGTTOU.
void SetMode(const termios& mode) {
  sigset_t block{};
  sigset_t previous{};
  sigemptyset(&block);
  sigaddset(&block, SIGTTOU);
  sigprocmask(SIG_BLOCK, &block, &previous);
  while (tcsetattr(g_mode.fd, TCSANOW, &mode) != 0 && errno == EINTR) {
  }
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace

TerminalInput::TerminalInput(int fd) : fd_(fd), is_terminal_(isatty(fd) == 1) {}

TerminalInput::~TerminalInput() = default;

void TerminalInput::DeliverKeys() {
  for (const PcKey key : keys_) PushKey(key);
  keys_.clear();
}

void TerminalInput::Take(std::string_view bytes) {
  if (!is_terminal_) {
    decoder_.Feed(bytes, keys_);
    return;
  }
  // An answer that begins within these bytes is timed from their arrival.
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const bool in_answer = answers_.AnswerBegun();
    answers_.Feed(bytes.substr(at, 1));
    if (!in_answer && answers_.AnswerBegun()) answer_began_ = last_byte_;
  }
  decoder_.Feed(answers_.TakeOther(), keys_);
}

std::chrono::steady_clock::time_point TerminalInput::SettleAt() const {
  if (answers_.AnswerBegun()) {
    return std::min(last_byte_ + kAnswerPause, answer_began_ + kAnswerTime);
  }
  const auto key_settles = last_byte_ + std::chrono::milliseconds(kEscapeTimeoutMs);
  // While answers are still due, an Escape held in the answers' reader may
  // be the start of one arriving slowly: it waits as an answer's byte would.
  if (answers_.Pending() && !answers_.Done() && g_read_ahead_fd == fd_ &&
      last_byte_ < AnswersDue()) {
    return std::max(key_settles, std::min(last_byte_ + kAnswerPause, AnswersDue()));
  }
  return key_settles;
}

void TerminalInput::SettleIfPaused() {
  if (!is_terminal_ || !Pending()) return;
  if (std::chrono::steady_clock::now() < SettleAt()) return;
  // An answer that stopped coming, or took too long, is given up, never
  // typed; an Escape with nothing after it is a key.
  if (answers_.AnswerBegun()) {
    answers_.DropAnswer();
  } else {
    answers_.Finish();
  }
  decoder_.Feed(answers_.TakeOther(), keys_);
  if (!answers_.Pending()) decoder_.Timeout(keys_);
  DeliverKeys();
}

int TerminalInput::WaitDescriptor() const {
  return is_terminal_ && Pending() ? -1 : fd_;
}

void TerminalInput::Pump(int timeout_ms) {
  if (exhausted_) return;
  if (g_read_ahead_fd == fd_ && !g_read_ahead.empty()) {
    const std::string bytes = std::move(g_read_ahead);
    g_read_ahead.clear();
    last_byte_ = std::chrono::steady_clock::now();
    Take(bytes);
    const bool got_keys = !keys_.empty();
    DeliverKeys();
    if (got_keys) return;
  }
  SettleIfPaused();
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
  // Input that makes no key (unknown sequences, the second half of CR LF) is
  // read on at once, without a wait between reads, until a key comes, the
  // input pauses or ends. After the budget, a bounded amount lets the other
  // sources have their turn.
  std::size_t taken = 0;
  for (;;) {
    auto wake_at = deadline;
    if (is_terminal_ && Pending()) {
      // Wake up in time to settle a lone Escape, or give up an answer.
      wake_at = std::min(wake_at, SettleAt());
    }
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(wake_at - Clock::now());
    pollfd ready{.fd = fd_, .events = POLLIN, .revents = 0};
    const int polled = poll(&ready, 1, std::clamp(static_cast<int>(left.count()), 0, timeout_ms));
    if (polled <= 0) {
      SettleIfPaused();
      return;
    }
    if ((ready.revents & POLLNVAL) != 0) {
      exhausted_ = true;
      return;
    }
    std::array<std::uint8_t, kReadChunk> bytes{};
    const ssize_t count = read(fd_, bytes.data(), bytes.size());
    if (count > 0) {
      last_byte_ = Clock::now();
      Take(std::string_view(reinterpret_cast<const char*>(bytes.data()),
                            static_cast<std::size_t>(count)));
      taken += static_cast<std::size_t>(count);
      const bool got_keys = !keys_.empty();
      DeliverKeys();
      if (got_keys || (taken >= kDrainLimit && Clock::now() >= deadline)) return;
      continue;
    }
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
    // The end of the input settles what is left of it.
    answers_.Finish();
    decoder_.Feed(answers_.TakeOther(), keys_);
    decoder_.Timeout(keys_);
    DeliverKeys();
    exhausted_ = true;
    return;
  }
}

void KeepReadAhead(int fd, std::string_view bytes, bool answers_due) {
  if (g_read_ahead_fd != fd) g_read_ahead.clear();
  g_read_ahead_fd = fd;
  g_read_ahead += bytes;
  g_answers_due =
      answers_due ? (std::chrono::steady_clock::now() + kAnswerTime).time_since_epoch().count() : 0;
}

void TakeTerminal(int fd) {
  if (g_terminal_held != 0 || isatty(fd) != 1) return;
  // Given back on every way out that unwinds nothing and while the run is
  // stopped, taken again when it goes on.
  exit_guard::AddGiveBack(GiveTerminalBack);
  exit_guard::AddTakeAgain(RetakeTerminal);
  g_mode.fd = fd;
  g_terminal_held = 1;
  RetakeTerminal();
}

void GiveTerminalBack() {
  if (g_terminal_held == 0 || g_terminal_cbreak == 0) return;
  SetMode(g_mode.original);
  g_terminal_cbreak = 0;
}

void RetakeTerminal() {
  if (g_terminal_held == 0 || g_terminal_cbreak != 0) return;
  // A run started or continued in the background leaves the terminal to the
  // shell; it is taken when the run is brought to the foreground (SIGCONT).
  if (tcgetpgrp(g_mode.fd) != getpgrp()) return;
  // The settings are learned afresh each time: they are what is given back.
  if (tcgetattr(g_mode.fd, &g_mode.original) != 0) return;
  g_mode.cbreak = g_mode.original;
  // No echo and no line editing of the terminal's own; the line editor is
  // ours. Ctrl-C and Ctrl-Z keep their meaning (end the run, suspend it).
  // Ctrl-S and Ctrl-Q reach us instead of stopping the output, since Ctrl-S
  // is a key of the line editor, and Ctrl-\ instead of quitting: all three
  // are keys like any other control code.
  g_mode.cbreak.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ECHONL | IEXTEN);
  g_mode.cbreak.c_iflag &= ~static_cast<tcflag_t>(IXON);
  g_mode.cbreak.c_cc[VQUIT] = _POSIX_VDISABLE;
  g_mode.cbreak.c_cc[VMIN] = 1;
  g_mode.cbreak.c_cc[VTIME] = 0;
  // Marked first: a signal arriving while the mode changes restores it.
  g_terminal_cbreak = 1;
  SetMode(g_mode.cbreak);
}

void ReleaseTerminal() {
  // Without a SIGCONT taking the terminal again halfway.
  sigset_t block{};
  sigset_t previous{};
  sigemptyset(&block);
  sigaddset(&block, SIGCONT);
  sigaddset(&block, SIGTSTP);
  sigprocmask(SIG_BLOCK, &block, &previous);
  GiveTerminalBack();
  g_terminal_held = 0;
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace platform
