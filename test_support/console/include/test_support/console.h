// Shared pieces of the console and key tests: caught console output,
// scripted keys, a source that stays idle.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <variant>

#include "platform/console/console.h"
#include "platform/console/key_source.h"
#include "platform/console/keyboard.h"

namespace test_support {

using platform::ConsoleOutput;
using platform::KeySource;
using platform::PcKey;

// Catches the console's bytes for as long as it lives.
class CapturedOutput final : public ConsoleOutput {
 public:
  CapturedOutput() : previous_(platform::SetConsoleOutput(this)) {}
  ~CapturedOutput() override { platform::SetConsoleOutput(previous_); }
  CapturedOutput(const CapturedOutput&) = delete;
  CapturedOutput& operator=(const CapturedOutput&) = delete;

  void Write(std::string_view bytes) override { text_ += bytes; }
  const std::string& text() const { return text_; }
  void Clear() { text_.clear(); }

 private:
  ConsoleOutput* previous_;
  std::string text_;
};

// Ctrl-Break pressed at this point of a script.
struct Break {};

// A typist: each pump delivers the next key of the script (or presses
// Ctrl-Break); used up at its end, so a read past it ends with the break stop.
class ScriptedKeys final : public KeySource {
 public:
  using Step = std::variant<PcKey, Break>;

  ScriptedKeys() { platform::AttachKeySource(*this); }
  ~ScriptedKeys() override { platform::DetachKeySource(*this); }
  ScriptedKeys(const ScriptedKeys&) = delete;
  ScriptedKeys& operator=(const ScriptedKeys&) = delete;

  // Characters as keys (code page 852 codes, scan code 0).
  ScriptedKeys& Type(std::string_view text) {
    for (char c : text) steps_.push_back(PcKey{0, static_cast<std::uint8_t>(c)});
    return *this;
  }
  ScriptedKeys& Press(PcKey key) {
    steps_.push_back(key);
    return *this;
  }
  ScriptedKeys& PressBreak() {
    steps_.push_back(Break{});
    return *this;
  }

  void Pump(int) override {
    if (steps_.empty()) return;
    const Step step = steps_.front();
    steps_.pop_front();
    if (const auto* key = std::get_if<PcKey>(&step)) {
      platform::PushKey(*key);
    } else {
      platform::RaiseBreak();
    }
  }
  bool Exhausted() const override { return steps_.empty(); }

 private:
  std::deque<Step> steps_;
};

// A source that never delivers and never runs out (unless told to): a
// terminal nobody types on, a window nobody touches. It counts its pumps and
// the pumps that were allowed to wait.
class IdleKeySource final : public KeySource {
 public:
  IdleKeySource() { platform::AttachKeySource(*this); }
  ~IdleKeySource() override { platform::DetachKeySource(*this); }
  IdleKeySource(const IdleKeySource&) = delete;
  IdleKeySource& operator=(const IdleKeySource&) = delete;
  void Pump(int timeout_ms) override {
    ++pumps;
    if (timeout_ms > 0) ++waits;
  }
  bool Exhausted() const override { return exhausted; }
  int pumps = 0;
  int waits = 0;
  bool exhausted = false;
};

}  // namespace test_support
