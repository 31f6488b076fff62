#include "platform/exit_guard/give_back.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>

#include "registry.h"

namespace platform::exit_guard {
namespace {

// One list of actions, read by signal handlers while ordinary code may add
// to it: an action is stored before the count that publishes it, and never
// moved or removed, so a handler sees only whole entries.
class ActionList {
 public:
  void Add(Action action) {
    if (action == nullptr) return;
    const std::lock_guard<std::mutex> lock(adding_);
    const std::size_t count = count_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < count; ++i) {
      if (actions_[i].load(std::memory_order_relaxed) == action) return;
    }
    // Each port registers once: a longer list is a fault in the program.
    if (count == kCapacity) std::abort();
    actions_[count].store(action, std::memory_order_relaxed);
    count_.store(count + 1, std::memory_order_release);
  }

  void RunInOrder() const {
    const std::size_t count = count_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < count; ++i) actions_[i].load(std::memory_order_relaxed)();
  }

  void RunInReverse() const {
    for (std::size_t i = count_.load(std::memory_order_acquire); i > 0; --i) {
      actions_[i - 1].load(std::memory_order_relaxed)();
    }
  }

 private:
  static constexpr std::size_t kCapacity = 16;
  std::array<std::atomic<Action>, kCapacity> actions_{};
  std::atomic<std::size_t> count_{0};
  std::mutex adding_;
};

static_assert(std::atomic<Action>::is_always_lock_free &&
                  std::atomic<std::size_t>::is_always_lock_free,
              "signal handlers read the lists");

ActionList g_give_backs;
ActionList g_on_cut_short;
ActionList g_take_again;
ActionList g_on_resize;

}  // namespace

void AddGiveBack(Action give_back) {
  g_give_backs.Add(give_back);
}

void AddOnCutShort(Action on_cut_short) {
  g_on_cut_short.Add(on_cut_short);
}

void AddTakeAgain(Action take_again) {
  g_take_again.Add(take_again);
}

void AddOnResize(Action on_resize) {
  g_on_resize.Add(on_resize);
}

void GiveEverythingBack() {
  g_give_backs.RunInReverse();
}

void CutShort() {
  g_on_cut_short.RunInOrder();
  GiveEverythingBack();
}

void TakeEverythingAgain() {
  g_take_again.RunInOrder();
}

void TellResized() {
  g_on_resize.RunInOrder();
}

}  // namespace platform::exit_guard
