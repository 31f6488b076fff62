// Random key streams through the line editor and the number reader: nothing
// crashes, the line never outgrows its buffer, and the stream always ends in
// the break stop (the keys run out, or a Ctrl-Break in the stream).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/key_source.h"
#include "platform/console/keyboard.h"
#include "platform/console/line_editor.h"
#include "platform/stop/stop.h"

namespace {

// Two bytes a key: scan code, character code; FF FF presses Ctrl-Break.
class FuzzKeys final : public platform::KeySource {
 public:
  FuzzKeys(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    platform::AttachKeySource(*this);
  }
  ~FuzzKeys() override { platform::DetachKeySource(*this); }
  FuzzKeys(const FuzzKeys&) = delete;
  FuzzKeys& operator=(const FuzzKeys&) = delete;

  void Pump(int) override {
    if (Exhausted()) return;
    const platform::PcKey key{data_[next_], data_[next_ + 1]};
    next_ += 2;
    if (key.scan == 0xFF && key.code == 0xFF) {
      platform::RaiseBreak();
    } else {
      platform::PushKey(key);
    }
  }
  bool Exhausted() const override { return next_ + 1 >= size_; }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t next_ = 0;
};

class DiscardedOutput final : public platform::ConsoleOutput {
 public:
  void Write(std::string_view bytes) override { written += bytes.size(); }
  std::size_t written = 0;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckLine(const platform::LineReader& reader) {
  const auto line = reader.Line();
  Check(line.size() <= platform::LineReader::kBufferSize);
  Check(reader.Position() <= line.size());
  if (!line.empty()) {
    Check(line.size() >= 2 && line[line.size() - 2] == '\r' && line[line.size() - 1] == '\n');
    for (std::size_t i = 0; i + 2 < line.size(); ++i) Check(line[i] >= 32);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::ResetKeyboard();
  DiscardedOutput output;
  platform::ConsoleOutput* previous = platform::SetConsoleOutput(&output);
  FuzzKeys keys(data, size);
  platform::LineReader reader;
  bool stopped = false;
  try {
    for (;;) {
      platform::Real6 value;
      const bool valid = reader.ReadReal(value);
      CheckLine(reader);
      if (!valid) Check(value == platform::Real6{});
    }
  } catch (const platform::ExitStop& stop) {
    Check(stop.exit_status() == platform::kExitBreak);
    stopped = true;
  }
  Check(stopped);
  CheckLine(reader);
  platform::SetConsoleOutput(previous);
  platform::ResetKeyboard();
  return 0;
}
