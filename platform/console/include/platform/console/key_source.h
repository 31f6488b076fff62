// Where keys come from: the terminal, redirected input, the window. Each
// source turns its native input into PC keys and pushes them on the queue.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A key in PC key codes: scan code and character code. Keys
// without a character of their own (function keys, cursor keys, Alt
// combinations) have character code 0; the Ctrl-Break key has both 0.
struct PcKey {
  std::uint8_t scan = 0;
  std::uint8_t code = 0;
  friend constexpr bool operator==(PcKey, PcKey) = default;
};

class KeySource {
 public:
  virtual ~KeySource() = default;
  // Pushes whatever keys have arrived; waits at most timeout_ms for the first.
  virtual void Pump(int timeout_ms) = 0;
  // True when the source can never deliver another key (input used up, a
  // display without a keyboard).
  virtual bool Exhausted() const = 0;
  // True for a source whose keys, once arrived, go before a key that another
  // source delivers later (what was typed at the terminal came first).
  virtual bool GoesFirst() const { return false; }
  // A file descriptor that turns readable when something may have arrived,
  // once Pump(0) has taken what had: while every source that can deliver
  // has one, the keyboard waits on all of them at once. -1: none now (the
  // keyboard then waits in Pump).
  virtual int WaitDescriptor() const { return -1; }
};

// The keyboard pumps every attached source while it waits for a key.
void AttachKeySource(KeySource& source);
void DetachKeySource(KeySource& source);
// Lets every source that can still deliver push what has already arrived,
// without waiting: a window's events still unread, the terminal's bytes.
void TakeArrivedKeys();

// The keys the queue holds: room for a pasted or replayed barrier (400
// keys) many times over.
inline constexpr std::size_t kKeyQueueCapacity = 4096;

// Appends a key to the queue; a key that does not fit is dropped. Called on
// the main thread, where the sources are pumped.
void PushKey(PcKey key);
// How many more keys the queue takes now: a source that can hold its keys
// back (the page) delivers no more than this, and drops none.
std::size_t KeyQueueRoom();
// Appends the key that types character code `code`: its key's PC scan code
// with the code (for keys a program types, as the batch renderer types a
// barrier).
void PushCharacterKey(std::uint8_t code);
// The same as PushKey for a source that does not go first: the attached sources that
// go first deliver, without waiting, what has arrived at them, then the key
// is appended after theirs.
void PushKeyAfterFirstSources(PcKey key);
// The Ctrl-Break key: sets the break flag and stores its key. Safe to call
// from a signal handler.
void RaiseBreak();

}  // namespace platform
