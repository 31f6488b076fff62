// The keyboard buffer: a bounded first-in first-out queue of PC keys. A key
// that finds it full is dropped, silently: the run never blocks on a key.
#pragma once

#include <array>
#include <cstddef>
#include <optional>

#include "platform/console/key_source.h"

namespace platform {

class KeyQueue {
 public:
  static constexpr std::size_t kCapacity = kKeyQueueCapacity;

  // False when the queue is full and the key was dropped.
  bool Push(PcKey key) {
    if (size_ == kCapacity) return false;
    keys_[(head_ + size_) % kCapacity] = key;
    ++size_;
    return true;
  }

  std::optional<PcKey> Pop() {
    if (size_ == 0) return std::nullopt;
    const PcKey key = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --size_;
    return key;
  }

  bool Empty() const { return size_ == 0; }
  std::size_t Size() const { return size_; }
  void Clear() { head_ = size_ = 0; }

 private:
  std::array<PcKey, kCapacity> keys_{};
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace platform
