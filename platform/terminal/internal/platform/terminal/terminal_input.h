// Standard input as a key source, and the terminal's mode while the run
// holds it. A terminal is read in cbreak mode (no echo, no line buffering,
// its signal keys kept), redirected input (a pipe, a file) byte by byte as if
// typed; both through the same decoder. What a terminal sends in answer to
// the display's questions is no key: arriving late, it is dropped, whole,
// however slowly it comes; one that stops coming for kAnswerPause, or has
// not ended kAnswerTime after it began, is given up, and the bytes after it
// are keys again.
#pragma once

#include <chrono>
#include <string_view>
#include <vector>

#include "platform/console/key_source.h"
#include "platform/terminal/terminal_keys.h"
#include "platform/terminal/terminal_query.h"

namespace platform {

// How long an answer begun may pause, and take in all.
inline constexpr std::chrono::milliseconds kAnswerPause{500};
inline constexpr std::chrono::milliseconds kAnswerTime{2000};

class TerminalInput final : public KeySource {
 public:
  explicit TerminalInput(int fd);
  ~TerminalInput() override;
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;

  // Reads what has arrived (waiting at most timeout_ms for it) and pushes its
  // keys. Bytes that make no key are read on without a pause until a key
  // comes (within the wait, and at least a megabyte past it). On a terminal
  // an unfinished escape sequence is settled once its bytes have paused for
  // the escape timeout (an answer's, for kAnswerPause); redirected input has
  // no timing, so only the next byte or the end of the input settles it.
  void Pump(int timeout_ms) override;
  // The input has ended (end of file, an error, the terminal gone).
  bool Exhausted() const override { return exhausted_; }
  // Keys typed at a terminal come before a key from another source that
  // arrives after them; redirected input has no such order.
  bool GoesFirst() const override { return is_terminal_; }
  // The input's descriptor, but while an escape sequence waits to be
  // settled by the time that passes (Pump keeps that time).
  int WaitDescriptor() const override;
  bool IsTerminal() const { return is_terminal_; }

 private:
  void SettleIfPaused();
  // When what is pending is settled, if nothing more comes.
  std::chrono::steady_clock::time_point SettleAt() const;
  void DeliverKeys();
  // Bytes that arrived, through the answers' filter on a terminal.
  void Take(std::string_view bytes);
  bool Pending() const { return decoder_.Pending() || answers_.Pending(); }

  int fd_;
  bool is_terminal_;
  bool exhausted_ = false;
  terminal::AnswerReader answers_;
  TerminalKeyDecoder decoder_;
  TerminalKeyDecoder::Keys keys_;
  std::chrono::steady_clock::time_point last_byte_{};
  std::chrono::steady_clock::time_point answer_began_{};
};

// Bytes read from `fd` by someone else before its key source read them (the
// terminal's answers were being awaited, and keys typed meanwhile came
// with them): the key source reading fd takes them first, in order. With
// `answers_due`, the wait ended before the last answer came: for kAnswerTime
// an Escape read there waits kAnswerPause to show whether an answer follows.
void KeepReadAhead(int fd, std::string_view bytes, bool answers_due = false);

// Holds the terminal on `fd` for the run and puts it in cbreak mode, keeping
// the settings it found for GiveTerminalBack. Does nothing when fd is not a
// terminal. A run in the background leaves the terminal alone until it is
// brought to the foreground (RetakeTerminal on SIGCONT). Registers
// GiveTerminalBack and RetakeTerminal with the exit guard.
void TakeTerminal(int fd);
// Puts back the settings that taking the terminal found. Async-signal-safe;
// works also from a background process group.
void GiveTerminalBack();
// Cbreak mode again after GiveTerminalBack (on SIGCONT), when the run still
// holds the terminal and is in the foreground; the terminal's settings are
// learned afresh first. Async-signal-safe.
void RetakeTerminal();
// Forgets the terminal: GiveTerminalBack, then no more retaking.
void ReleaseTerminal();

}  // namespace platform
