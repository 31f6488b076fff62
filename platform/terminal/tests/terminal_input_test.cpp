#include "platform/terminal/terminal_input.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/console/keyboard.h"
#include "platform/console/pc_keys.h"

namespace platform {
namespace {

class Pipe {
 public:
  Pipe() { EXPECT_EQ(pipe(fds_), 0); }
  ~Pipe() {
    CloseWriteEnd();
    close(fds_[0]);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  int read_end() const { return fds_[0]; }
  void Write(std::string_view bytes) {
    ASSERT_EQ(write(fds_[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseWriteEnd() {
    if (fds_[1] >= 0) close(fds_[1]);
    fds_[1] = -1;
  }

 private:
  int fds_[2] = {-1, -1};
};

class TerminalInputTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetKeyboard(); }
  void TearDown() override { ResetKeyboard(); }
};

TEST_F(TerminalInputTest, RedirectedInputIsReadAsTypedKeys) {
  Pipe input;
  TerminalInput source(input.read_end());
  EXPECT_FALSE(source.IsTerminal());
  AttachKeySource(source);
  input.Write("1\r\n\x1b[1;3S\xC5\x82");
  const std::uint8_t expected[] = {'1', 13, 0, 107, 0x88};
  for (std::uint8_t code : expected) EXPECT_EQ(ReadKey(), code);
  DetachKeySource(source);
}

TEST_F(TerminalInputTest, BytesReadAheadComeFirstAndOnlyToTheirOwnSource) {
  // Keys typed while the terminal's answers were awaited: read before what
  // is still waiting on the descriptor, and in their order, split anywhere.
  Pipe input;
  Pipe other;
  TerminalInput source(input.read_end());
  AttachKeySource(source);
  input.Write("c");
  KeepReadAhead(other.read_end(), "zz");  // replaced by the next
  KeepReadAhead(input.read_end(), "a\x1b");
  KeepReadAhead(input.read_end(), "[Ab");
  const std::uint8_t expected[] = {'a', 0, 72, 'b', 'c'};  // an arrow between them
  for (std::uint8_t code : expected) EXPECT_EQ(ReadKey(), code);
  DetachKeySource(source);

  TerminalInput elsewhere(other.read_end());
  KeepReadAhead(input.read_end(), "q");
  AttachKeySource(elsewhere);
  other.Write("y");
  EXPECT_EQ(ReadKey(), 'y') << "bytes read ahead of another descriptor";
  DetachKeySource(elsewhere);
  KeepReadAhead(-1, "");
}

TEST_F(TerminalInputTest, ATerminalsLateAnswersAreNoKeys) {
  // A terminal of our own, raw, as the run holds it.
  int master = -1;
  int slave = -1;
  ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  termios raw{};
  ::tcgetattr(slave, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(slave, TCSANOW, &raw);
  {
    TerminalInput source(slave);
    ASSERT_TRUE(source.IsTerminal());
    AttachKeySource(source);
    const std::string typed = std::string("a") + "\x1b[?63;1;2;4;6c" + "b" + "\x1b_Gi=31;OK\x1b\\" +
                              "\x1b[A" + "\x1b[?2;0;640;480S" + "\x1b[4;480;640t" + "c\x1b";
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));
    // The arrow and the lone Escape at the end (settled by its pause) are
    // keys; the answers between them are not.
    const std::uint8_t expected[] = {'a', 'b', 0, 72, 'c', 27};
    for (std::uint8_t code : expected) EXPECT_EQ(ReadKey(), code);
    DetachKeySource(source);
  }
  ::close(slave);
  ::close(master);
}

TEST_F(TerminalInputTest, RedirectedInputHasNoEscapeTimeout) {
  Pipe input;
  TerminalInput source(input.read_end());
  AttachKeySource(source);
  input.Write("\x1b");
  source.Pump(2 * kEscapeTimeoutMs);
  source.Pump(2 * kEscapeTimeoutMs);
  EXPECT_FALSE(KeyPressed()) << "a pause in a pipe settles nothing";
  input.Write("d");
  EXPECT_EQ(ReadKey(), 0);
  EXPECT_EQ(ReadKey(), 32);  // Alt+D, however long the pause was
  DetachKeySource(source);
}

TEST_F(TerminalInputTest, TheEndOfTheInputSettlesTheLastKeyAndUsesTheSourceUp) {
  Pipe input;
  TerminalInput source(input.read_end());
  AttachKeySource(source);
  input.Write("\x1b");
  input.CloseWriteEnd();
  EXPECT_EQ(ReadKey(), 27);
  EXPECT_TRUE(source.Exhausted());
  DetachKeySource(source);
}

TEST_F(TerminalInputTest, AReplayedSessionLongerThanTheQueueArrivesWhole) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  std::string session;
  for (int i = 0; i < 10000; ++i) session += static_cast<char>('a' + i % 26);
  std::fwrite(session.data(), 1, session.size(), file);
  std::fflush(file);
  std::rewind(file);
  TerminalInput source(fileno(file));
  AttachKeySource(source);
  std::string read;
  while (read.size() < session.size()) read += static_cast<char>(ReadKey());
  EXPECT_EQ(read, session);
  DetachKeySource(source);
  std::fclose(file);
}

// Input that makes no key is read on at once, not a piece per wait for a
// key: megabytes of it hold up the key behind them for a wait or two.
TEST_F(TerminalInputTest, InputThatMakesNoKeyIsReadWithoutWaitsBetween) {
  std::FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string unknown_key = "\x1b[99~";
  std::string keyless;
  while (keyless.size() < (std::size_t{2} << 20)) keyless += unknown_key;
  std::fwrite(keyless.data(), 1, keyless.size(), file);
  std::fputs("x", file);
  std::fflush(file);
  std::rewind(file);
  TerminalInput source(fileno(file));
  AttachKeySource(source);
  int waits = 0;
  while (!KeyPressed() && waits < 50) ++waits;
  ASSERT_LE(waits, 2) << "each wait for a key read only a piece of the input";
  EXPECT_EQ(ReadKey(), 'x');
  DetachKeySource(source);
  std::fclose(file);
}

TEST_F(TerminalInputTest, AClosedDescriptorIsUsedUp) {
  const int fd = open("/dev/null", O_RDONLY);
  ASSERT_GE(fd, 0);
  close(fd);
  TerminalInput source(fd);
  source.Pump(0);
  EXPECT_TRUE(source.Exhausted());
}

}  // namespace
}  // namespace platform
