#include "platform/console/keyboard.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <optional>
#include <vector>

#include "key_queue.h"
#include "platform/console/console.h"
#include "platform/console/display_hooks.h"
#include "platform/console/key_source.h"
#include "platform/console/pc_keys.h"
#include "platform/stop/stop.h"

namespace platform {
namespace {

// How long one KeyPressed may wait on its sources when nothing is pending:
// short enough that a key feels immediate, long enough that waiting costs
// no CPU worth measuring.
constexpr std::chrono::milliseconds kKeyWait{8};

struct Keyboard {
  KeyQueue queue;
  std::optional<std::uint8_t> held_back;
  std::vector<KeySource*> sources;
};

Keyboard& TheKeyboard() {
  static Keyboard keyboard;
  return keyboard;
}

// Set by Ctrl-Break from wherever it comes, a signal handler included; so are
// the key it stores (kept beside the queue so that storing it needs no lock).
std::atomic<bool> g_break_flag{false};
std::atomic<bool> g_break_key_stored{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool AnythingPending(const Keyboard& keyboard) {
  return keyboard.held_back || !keyboard.queue.Empty() ||
         g_break_key_stored.load(std::memory_order_acquire);
}

bool AllSourcesExhausted(const Keyboard& keyboard) {
  return std::all_of(keyboard.sources.begin(), keyboard.sources.end(),
                     [](const KeySource* source) { return source->Exhausted(); });
}

void SleepFor(std::chrono::nanoseconds duration) {
  timespec pause{};
  pause.tv_sec = static_cast<time_t>(duration.count() / 1'000'000'000);
  pause.tv_nsec = static_cast<long>(duration.count() % 1'000'000'000);
  while (nanosleep(&pause, &pause) != 0) {
  }
}

// Waits up to `budget` on the descriptors of every source that can still
// deliver, all at once, then lets each deliver what has arrived. False
// without waiting when one of them has no descriptor, or none can deliver.
bool WaitOnDescriptors(Keyboard& keyboard, std::chrono::milliseconds budget) {
  constexpr std::size_t kMostDescriptors = 8;
  std::array<pollfd, kMostDescriptors> waits{};
  std::size_t count = 0;
  for (const KeySource* source : keyboard.sources) {
    if (source->Exhausted()) continue;
    const int descriptor = source->WaitDescriptor();
    if (descriptor < 0 || count == waits.size()) return false;
    waits[count++] = pollfd{.fd = descriptor, .events = POLLIN, .revents = 0};
  }
  if (count == 0) return false;
  if (poll(waits.data(), count, static_cast<int>(budget.count())) > 0) TakeArrivedKeys();
  return true;
}

// Lets every source deliver what has arrived; when nothing has, waits up to
// the budget on every source at once where each has a descriptor, or else on
// the first source that can still deliver. While any source can deliver, it
// never returns empty-handed before the budget is mostly spent, whatever the
// sources do, so a polling loop cannot spin.
void WaitOnSources(Keyboard& keyboard, std::chrono::milliseconds budget) {
  const auto start = std::chrono::steady_clock::now();
  TakeArrivedKeys();
  if (AnythingPending(keyboard)) return;
  bool waited = WaitOnDescriptors(keyboard, budget);
  // What woke the wait may make no key (a window's other events): the
  // descriptors again for the rest of the budget, a few times at most.
  constexpr int kMoreDescriptorWaits = 8;
  for (int more = 0; waited && more < kMoreDescriptorWaits && !AnythingPending(keyboard); ++more) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        budget - (std::chrono::steady_clock::now() - start));
    if (left.count() <= 0) break;
    waited = WaitOnDescriptors(keyboard, left);
  }
  for (std::size_t i = 0; i < keyboard.sources.size() && !waited; ++i) {
    if (!keyboard.sources[i]->Exhausted()) {
      keyboard.sources[i]->Pump(static_cast<int>(budget.count()));
      waited = true;
    }
  }
  if (!waited || AnythingPending(keyboard)) return;  // nothing can come: no pause
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (elapsed < budget / 2) SleepFor(budget - elapsed);
}

}  // namespace

void AttachKeySource(KeySource& source) {
  auto& sources = TheKeyboard().sources;
  if (std::find(sources.begin(), sources.end(), &source) == sources.end()) {
    sources.push_back(&source);
  }
}

void DetachKeySource(KeySource& source) {
  auto& sources = TheKeyboard().sources;
  sources.erase(std::remove(sources.begin(), sources.end(), &source), sources.end());
}

void TakeArrivedKeys() {
  auto& sources = TheKeyboard().sources;
  // A source may attach or detach others while pumped: walk by index.
  for (std::size_t i = 0; i < sources.size(); ++i) {
    if (!sources[i]->Exhausted()) sources[i]->Pump(0);
  }
}

void PushKey(PcKey key) {
  (void)TheKeyboard().queue.Push(key);
}

std::size_t KeyQueueRoom() {
  return KeyQueue::kCapacity - TheKeyboard().queue.Size();
}

void PushKeyAfterFirstSources(PcKey key) {
  Keyboard& keyboard = TheKeyboard();
  // A source may attach or detach others while pumped: walk by index.
  for (std::size_t i = 0; i < keyboard.sources.size(); ++i) {
    KeySource& source = *keyboard.sources[i];
    if (source.GoesFirst() && !source.Exhausted()) source.Pump(0);
  }
  PushKey(key);
}

void RaiseBreak() {
  g_break_key_stored.store(true, std::memory_order_release);
  g_break_flag.store(true, std::memory_order_release);
}

bool KeyPressed() {
  Keyboard& keyboard = TheKeyboard();
  if (AnythingPending(keyboard)) return true;
  PresentFramebufferThroughHook();
  WaitOnSources(keyboard, kKeyWait);
  if (AnythingPending(keyboard)) return true;
  if (AllSourcesExhausted(keyboard)) {
    RaiseBreak();
    return true;
  }
  return false;
}

std::uint8_t ReadKey() {
  Keyboard& keyboard = TheKeyboard();
  std::uint8_t code = 0;
  if (keyboard.held_back) {
    code = *keyboard.held_back;
    keyboard.held_back.reset();
  } else {
    while (!KeyPressed()) {
    }
    PcKey key = pc::kBreakKey;
    if (auto queued = keyboard.queue.Pop()) {
      key = *queued;
    } else {
      g_break_key_stored.store(false, std::memory_order_release);
    }
    if (key == pc::kBreakKey) {
      code = 3;
    } else if (key.code == 0) {
      keyboard.held_back = key.scan;
    } else {
      code = key.code;
    }
  }
  TestBreak();
  return code;
}

void TestBreak() {
  if (!g_break_flag.exchange(false, std::memory_order_acq_rel)) return;
  Keyboard& keyboard = TheKeyboard();
  keyboard.queue.Clear();
  keyboard.held_back.reset();
  g_break_key_stored.store(false, std::memory_order_release);
  WriteConsoleText("^C\r\n");
  throw ExitStop(kExitBreak);
}

void ResetKeyboard() {
  Keyboard& keyboard = TheKeyboard();
  keyboard.queue.Clear();
  keyboard.held_back.reset();
  g_break_key_stored.store(false);
  g_break_flag.store(false);
}

}  // namespace platform
