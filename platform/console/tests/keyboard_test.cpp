/*
 * Exercises the keyboard through its public functions: tests push keys or let small fake sources
 * deliver them, then compare what KeyPressed and ReadKey return. Break stops arrive as exceptions
 * and are turned into exit statuses, while captured output shows what was written before the stop.
 * The keyboard is shared by the whole process, so every test starts and ends with a reset. A test
 * that expects KeyPressed to return false needs a source that can still deliver, because without
 * one KeyPressed raises a break and returns true.
 */
#include "platform/console/keyboard.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

#include "key_queue.h"
#include "platform/console/console.h"
#include "platform/console/pc_keys.h"
#include "platform/stop/stop.h"
#include "test_support/console.h"

namespace platform {
namespace {

using test_support::CapturedOutput;

using SilentSource = test_support::IdleKeySource;

// The exit status of the stop that `action` ends with; -1 if it returns.
int StopStatus(const std::function<void()>& action) {
  // Only ExitStop is caught; any other exception goes on to the test framework and fails the test.
  try {
    action();
  } catch (const ExitStop& stop) {
    return stop.exit_status();
  }
  return -1;
}

// ResetKeyboard clears the queue, the held-back code and the break flags but not the list of
// sources, so a source has to detach itself before its test ends.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyboard(); }
  void TearDown() override { ResetKeyboard(); }
};

TEST_F(KeyboardTest, ExtendedKeysGiveZeroThenTheirScanCode) {
  SilentSource silent;
  PushKey(pc::CharacterKey('a'));
  PushKey(pc::NamedKeyCode(pc::NamedKey::kF4, {.alt = true}));  // Alt+F4
  PushKey(*pc::AltKey('d'));                                    // Alt+D
  PushKey(pc::CharacterKey('k'));
  // The zero is what tells the keys apart: 107 after it is Alt+F4, while 107 alone is the letter
  // 'k'. In the same way 32 here is Alt+D, not a space.
  const std::uint8_t expected[] = {'a', 0, 107, 0, 32, 'k'};
  for (std::uint8_t code : expected) {
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), code);
  }
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, ACharacterKeyPushedByAProgramReadsAsItsCode) {
  SilentSource silent;
  for (const std::uint8_t code : {std::uint8_t{' '}, std::uint8_t{'#'}, std::uint8_t{'k'}}) {
    PushCharacterKey(code);
    ASSERT_TRUE(KeyPressed());
    EXPECT_EQ(ReadKey(), code);
  }
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, KeyPressedSeesAHeldBackCodeAndRemovesNothing) {
  SilentSource silent;
  PushKey(pc::NamedKeyCode(pc::NamedKey::kUp));
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_TRUE(KeyPressed());  // the held-back scan code
  EXPECT_EQ(ReadKey(), 72);
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, TheStoredBreakKeyReadsAsThree) {
  CapturedOutput output;
  SilentSource silent;
  PushKey(pc::kBreakKey);  // the key alone, without the flag: no stop
  EXPECT_EQ(ReadKey(), 3);
  EXPECT_EQ(output.text(), "");
}

TEST_F(KeyboardTest, CtrlBreakStopsAtTheNextReadKeyAndEmptiesTheQueue) {
  CapturedOutput output;
  SilentSource silent;
  PushKey(pc::CharacterKey('1'));
  PushKey(pc::NamedKeyCode(pc::NamedKey::kF1));
  RaiseBreak();
  EXPECT_TRUE(KeyPressed());
  EXPECT_TRUE(KeyPressed());  // KeyPressed does not look at the flag
  // ReadKey has already taken the '1' when it tests the flag, so the stop loses that key along
  // with the rest of the queue.
  EXPECT_EQ(StopStatus([] { ReadKey(); }), kExitBreak);
  EXPECT_EQ(output.text(), "^C\r\n");
  EXPECT_FALSE(KeyPressed());
  EXPECT_EQ(StopStatus([] { TestBreak(); }), -1);  // cleared
}

TEST_F(KeyboardTest, CtrlBreakAloneMakesAPollingLoopRead) {
  CapturedOutput output;
  SilentSource silent;
  // Besides the flag this stores a break key, and that key is what KeyPressed reports; the flag
  // alone would leave a polling loop waiting.
  RaiseBreak();
  ASSERT_TRUE(KeyPressed());
  EXPECT_EQ(StopStatus([] { ReadKey(); }), kExitBreak);
  EXPECT_EQ(output.text(), "^C\r\n");
}

TEST_F(KeyboardTest, AHeldBackCodeIsReadBeforeTheBreakTest) {
  CapturedOutput output;
  SilentSource silent;
  PushKey(pc::NamedKeyCode(pc::NamedKey::kDown));
  EXPECT_EQ(ReadKey(), 0);
  RaiseBreak();
  // The held-back 80 is taken out first, then the flag is tested and the exception leaves before
  // the code can be returned.
  EXPECT_EQ(StopStatus([] { ReadKey(); }), kExitBreak);
  EXPECT_FALSE(KeyPressed());  // the held-back code went with the queue
}

TEST_F(KeyboardTest, AFullQueueDropsNewKeys) {
  SilentSource silent;
  const std::size_t pushed = KeyQueue::kCapacity + 100;
  for (std::size_t i = 0; i < pushed; ++i) {
    // The codes run from 1 to 250 and start again, avoiding 0, which would read as two codes. Had
    // the extra keys overwritten the oldest, the first read would give 97 instead of 1.
    PushKey({0, static_cast<std::uint8_t>(1 + i % 250)});
  }
  for (std::size_t i = 0; i < KeyQueue::kCapacity; ++i) {
    ASSERT_EQ(ReadKey(), 1 + i % 250) << "key " << i;
  }
  EXPECT_FALSE(KeyPressed());
}

TEST_F(KeyboardTest, AReplayedBarrierArrivesWhole) {
  SilentSource silent;
  // A space in every third place makes a lost or swapped key visible, not just a wrong total.
  for (int i = 0; i < 400; ++i) PushKey(pc::CharacterKey(i % 3 == 0 ? ' ' : 'x'));
  int read = 0;
  while (KeyPressed()) {
    EXPECT_EQ(ReadKey(), read % 3 == 0 ? ' ' : 'x');
    ++read;
  }
  EXPECT_EQ(read, 400);
}

TEST_F(KeyboardTest, WaitingPumpsTheSourcesWithAPause) {
  SilentSource silent;
  EXPECT_FALSE(KeyPressed());
  EXPECT_GE(silent.pumps, 2);  // once to collect, once to wait
  EXPECT_EQ(silent.waits, 1);
}

TEST_F(KeyboardTest, UsedUpSourcesEndTheWaitWithTheBreakStop) {
  CapturedOutput output;
  SilentSource input;
  EXPECT_FALSE(KeyPressed());
  input.exhausted = true;
  // With every source used up, KeyPressed raises the break itself; otherwise the loop inside
  // ReadKey would never end.
  EXPECT_TRUE(KeyPressed());
  EXPECT_EQ(StopStatus([] { ReadKey(); }), kExitBreak);
  EXPECT_EQ(output.text(), "^C\r\n");
}

TEST_F(KeyboardTest, ASourceThatCanStillDeliverKeepsTheWaitGoing) {
  SilentSource used_up;
  used_up.exhausted = true;
  SilentSource window;
  EXPECT_FALSE(KeyPressed());
  // A used-up source is passed over both when collecting and when waiting, so the wait falls to
  // the next one.
  EXPECT_EQ(used_up.pumps, 0);
  EXPECT_EQ(window.waits, 1);
}

TEST_F(KeyboardTest, EverySourceIsHeard) {
  test_support::ScriptedKeys terminal;
  terminal.Type("ab");
  test_support::ScriptedKeys window;
  window.Type("c");
  std::string read;
  for (int i = 0; i < 3; ++i) read += static_cast<char>(ReadKey());
  // Only the arrival of all three keys matters here, not the order between the two sources.
  std::sort(read.begin(), read.end());
  EXPECT_EQ(read, "abc");
}

// A source on a pipe of its own, as the terminal and the window are on
// their descriptors: one key per byte written, its descriptor the pipe's
// read end. It counts the pumps that were allowed to wait.
class PipeSource final : public KeySource {
 public:
  PipeSource() {
    // The pipe must not block: Pump reads until nothing is left, and on a blocking pipe that last
    // read would hang.
    if (pipe2(ends_.data(), O_NONBLOCK | O_CLOEXEC) != 0) ends_ = {-1, -1};
    AttachKeySource(*this);
  }
  ~PipeSource() override {
    // Detached before the pipe is closed, so the keyboard never holds a source with a closed
    // descriptor.
    DetachKeySource(*this);
    for (const int end : ends_) {
      if (end >= 0) close(end);
    }
  }
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;

  void Write(char byte) const { (void)!write(ends_[1], &byte, 1); }

  void Pump(int timeout_ms) override {
    // A positive timeout comes only from the fallback that waits on a single source; after a wait
    // on descriptors, Pump is called with 0.
    if (timeout_ms > 0) ++waits;
    char byte = 0;
    while (read(ends_[0], &byte, 1) == 1) PushCharacterKey(static_cast<std::uint8_t>(byte));
  }
  bool Exhausted() const override { return false; }
  int WaitDescriptor() const override { return ends_[0]; }

  int waits = 0;

 private:
  std::array<int, 2> ends_{};
};

TEST_F(KeyboardTest, SourcesWithDescriptorsAreWaitedOnAllAtOnce) {
  // A key typed in the second source while the keyboard waits is taken
  // without a wait on the first one alone.
  PipeSource terminal;
  PipeSource window;
  std::thread typist([&window] {
    // Longer than the 8 ms one KeyPressed may wait, so the key normally arrives during a later
    // call.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    window.Write('x');
  });
  bool pressed = false;
  // The bound lets the test fail instead of hanging if the key is never noticed.
  for (int wait = 0; wait < 1000 && !pressed; ++wait) pressed = KeyPressed();
  // Joined before the assertion, which may return from the test: destroying a thread that is still
  // joinable ends the process.
  typist.join();
  ASSERT_TRUE(pressed);
  EXPECT_EQ(ReadKey(), 'x');
  EXPECT_EQ(terminal.waits, 0);
  EXPECT_EQ(window.waits, 0);
}

TEST_F(KeyboardTest, WriteLineConvertsAndEndsTheLine) {
  CapturedOutput output;
  WriteLine("Podaj d\x88ugo\x98\x86 fali (50-200):");
  WriteLine("");
  EXPECT_EQ(output.text(), "Podaj długość fali (50-200):\r\n\r\n");
}

TEST_F(KeyboardTest, WriteLineTestsTheBreakFlag) {
  CapturedOutput output;
  RaiseBreak();
  EXPECT_EQ(StopStatus([] { WriteLine("BGI Error: Graphics not initialized (use InitGraph)"); }),
            kExitBreak);
  // WriteLine tests the flag after writing, so the whole line comes out ahead of the ^C.
  EXPECT_EQ(output.text(), "BGI Error: Graphics not initialized (use InitGraph)\r\n^C\r\n");
}

TEST_F(KeyboardTest, ClosingTheConsoleFindsAPendingBreak) {
  CapturedOutput output;
  EXPECT_EQ(StopStatus([] { CloseConsole(); }), -1);
  RaiseBreak();
  EXPECT_EQ(StopStatus([] { CloseConsole(); }), kExitBreak);
  EXPECT_EQ(output.text(), "^C\r\n");
}

// A window whose Ctrl+Pause arrived while the field was computed: nothing
// read its events since, so the break is still in its queue.
class WindowWithUnreadBreak final : public KeySource {
 public:
  WindowWithUnreadBreak() { AttachKeySource(*this); }
  ~WindowWithUnreadBreak() override { DetachKeySource(*this); }
  WindowWithUnreadBreak(const WindowWithUnreadBreak&) = delete;
  WindowWithUnreadBreak& operator=(const WindowWithUnreadBreak&) = delete;
  void Pump(int) override {
    if (!unread) return;
    // Cleared first so that the break is raised once, however often the source is pumped.
    unread = false;
    RaiseBreak();
  }
  bool Exhausted() const override { return false; }
  bool unread = true;
};

TEST_F(KeyboardTest, ClosingTheConsoleTakesABreakStillUnreadInTheWindow) {
  CapturedOutput output;
  WindowWithUnreadBreak window;
  // What a run-time error stop does: close the console, then the report.
  EXPECT_EQ(StopStatus([] {
              CloseConsole();
              // Not reached: CloseConsole pumps the window, finds the break and throws, so the
              // report must be absent from the output.
              WriteConsoleText("Runtime error 200 at 0005:0002.\r\n");
            }),
            kExitBreak);
  EXPECT_FALSE(window.unread);
  EXPECT_EQ(output.text(), "^C\r\n");
}

TEST_F(KeyboardTest, RawConsoleTextIsNotABreakPoint) {
  CapturedOutput output;
  RaiseBreak();
  // The flag stays raised after this call, and it is TearDown that clears it.
  EXPECT_EQ(StopStatus([] { WriteConsoleText("Runtime error 106 at 0001:0001.\r\n"); }), -1);
  EXPECT_EQ(output.text(), "Runtime error 106 at 0001:0001.\r\n");
}

// A terminal whose typed keys have arrived but are not yet on the queue.
class TypedAhead final : public KeySource {
 public:
  explicit TypedAhead(std::vector<PcKey> keys, bool goes_first)
      : keys_(std::move(keys)), goes_first_(goes_first) {
    AttachKeySource(*this);
  }
  ~TypedAhead() override { DetachKeySource(*this); }
  TypedAhead(const TypedAhead&) = delete;
  TypedAhead& operator=(const TypedAhead&) = delete;
  // Ignores the timeout and hands over everything at once; from then on the source counts as
  // exhausted, though its keys still wait in the queue.
  void Pump(int) override {
    for (const PcKey key : keys_) PushKey(key);
    keys_.clear();
  }
  bool Exhausted() const override { return keys_.empty(); }
  bool GoesFirst() const override { return goes_first_; }

 private:
  std::vector<PcKey> keys_;
  bool goes_first_;
};

TEST_F(KeyboardTest, KeysThatArrivedAtTheTerminalGoBeforeALaterWindowKey) {
  {
    TypedAhead terminal({pc::CharacterKey('a'), pc::CharacterKey('b')}, true);
    // The terminal is pumped before 'w' is queued, which puts its two keys in front.
    PushKeyAfterFirstSources(pc::CharacterKey('w'));
    EXPECT_EQ(ReadKey(), 'a');
    EXPECT_EQ(ReadKey(), 'b');
    EXPECT_EQ(ReadKey(), 'w');
  }
  // Redirected input has no order with the window: it waits its turn.
  TypedAhead piped({pc::CharacterKey('p')}, false);
  PushKeyAfterFirstSources(pc::CharacterKey('w'));
  EXPECT_EQ(ReadKey(), 'w');
  // The queue is empty after the 'w', so this read pumps the piped source, and only now does its
  // key come in.
  EXPECT_EQ(ReadKey(), 'p');
}

}  // namespace
}  // namespace platform
