// Asking the terminal what it draws: the answers told apart from keys typed
// meanwhile, the choice they lead to, the fit of the picture, and the wait
// against a fake terminal that answers, answers late or never.
#include "platform/terminal/terminal_query.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace {

using platform::terminal::AnswerReader;
using platform::terminal::Graphics;
using platform::terminal::TerminalAnswers;

// Parameter 4 is what tells these two attribute replies apart: the first lists it and has to yield
// sixel, the second does not. The 64 that opens the second must not be taken for a 4, so
// parameters have to be compared as whole numbers.
constexpr char kXtermVt340[] = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char kPlainXterm[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// A string that runs up to its closing ESC backslash. Only the OK after the semicolon counts as
// support: the error reply in the table below carries the same i=31 and must leave kitty false.
constexpr char kKittyOk[] = "\x1b_Gi=31;OK\x1b\\";

struct ReaderCase {
  const char* what;
  std::string input;
  TerminalAnswers answers;
  // Checked in one direction only: true demands that the reader was done before Finish, while
  // false demands nothing.
  bool done;
  // The bytes that belong to no answer, in the order they came, with the answers cut out from
  // between them.
  std::string other;
};

TEST(TerminalAnswerReaderTest, TellsAnswersFromKeys) {
  // The two area replies order their numbers differently. "?2;0;720;520S" gives the width first,
  // so 720 x 520, while "4;650;780t" gives the height first, so 780 x 650. With both present the
  // sixel area wins, unless its second parameter is not 0, as in "?2;3;0S"; then the text area is
  // used.
  const ReaderCase cases[] = {
      {"xterm as a VT340", kXtermVt340, {.sixel = true, .attributes = true}, true, ""},
      {"plain xterm", kPlainXterm, {.attributes = true}, true, ""},
      {"tmux", "\x1b[?1;2c", {.attributes = true}, true, ""},
      {"foot", "\x1b[?62;4;22c", {.sixel = true, .attributes = true}, true, ""},
      {"kitty",
       std::string(kKittyOk) + "\x1b[?62;c",
       {.kitty = true, .attributes = true},
       true,
       ""},
      {"a kitty error",
       "\x1b_Gi=31;ENOTSUPPORTED:no\x1b\\\x1b[?62;c",
       {.attributes = true},
       true,
       ""},
      {"the sixel area and the text area",
       "\x1b[?2;0;720;520S\x1b[4;650;780t\x1b[?62;4c",
       {.sixel = true, .attributes = true, .width_pixels = 720, .height_pixels = 520},
       true,
       ""},
      {"the text area where the sixel area fails",
       "\x1b[?2;3;0S\x1b[4;650;780t\x1b[?62;4c",
       {.sixel = true, .attributes = true, .width_pixels = 780, .height_pixels = 650},
       true,
       ""},
      {"keys around the answers",
       std::string("ab\x1b[A") + kKittyOk + "c\x1bx" + kXtermVt340 + "z",
       {.kitty = true, .sixel = true, .attributes = true},
       true,
       "ab\x1b[Ac\x1bxz"},
      {"function keys and Alt+[",
       "\x1b[15~\x1b[1;5A\x1b[\x1b[?1;2c",
       {.attributes = true},
       true,
       "\x1b[15~\x1b[1;5A\x1b["},
      {"no answer: a lone Escape and an unfinished sequence", "q\x1b", {}, false, "q\x1b"},
      {"a control sequence cut by a control byte", "\x1b[12\r", {}, false, "\x1b[12\r"},
  };
  for (const ReaderCase& c : cases) {
    // Whole, and one byte at a time: an answer may be split anywhere.
    for (const bool bytewise : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (bytewise ? ", byte by byte" : ""));
      AnswerReader reader;
      if (bytewise) {
        // The view covers only the loop's own byte and is gone after the call, so the reader has
        // to keep its own copy of a sequence that is still unfinished.
        for (const char byte : c.input) reader.Feed(std::string_view(&byte, 1));
      } else {
        reader.Feed(c.input);
      }
      // Taken before Finish, which marks the end of input. An Escape still held back, as in "q"
      // followed by ESC, must be among the other bytes afterwards.
      const bool done = reader.Done();
      reader.Finish();
      EXPECT_EQ(reader.answers(), c.answers);
      EXPECT_EQ(reader.TakeOther(), c.other);
      EXPECT_TRUE(done || !c.done);
    }
  }
}

TEST(TerminalAnswerReaderTest, ALongStringIsNoAnswer) {
  AnswerReader reader;
  // 303 bytes in all. They must come back complete and in order, so nothing held while the
  // sequence ran on may be lost.
  const std::string long_sequence = "\x1b[" + std::string(300, '1') + "c";
  reader.Feed(long_sequence);
  reader.Finish();
  EXPECT_FALSE(reader.answers().attributes);
  EXPECT_EQ(reader.TakeOther(), long_sequence);
}

TEST(TerminalGraphicsChoiceTest, KittyThenSixelThenBlocksUnlessSet) {
  const TerminalAnswers both{.kitty = true, .sixel = true, .attributes = true};
  const TerminalAnswers sixel{.sixel = true, .attributes = true};
  const TerminalAnswers none{.attributes = true};
  struct Case {
    const char* setting;
    TerminalAnswers answers;
    Graphics chosen;
  };
  // A known name decides even against the answers: "kitty" and "sixel" are chosen although the
  // terminal offers neither. Null, empty, "auto" and an unknown word leave the choice to the
  // answers, kitty before sixel and blocks last.
  const Case cases[] = {
      {nullptr, both, Graphics::kKitty},   {nullptr, sixel, Graphics::kSixel},
      {nullptr, none, Graphics::kBlocks},  {"auto", both, Graphics::kKitty},
      {"", both, Graphics::kKitty},        {"sixel", both, Graphics::kSixel},
      {"blocks", both, Graphics::kBlocks}, {"kitty", none, Graphics::kKitty},
      {"sixel", none, Graphics::kSixel},   {"nonsense", sixel, Graphics::kSixel},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::terminal::ChooseGraphics(c.answers, c.setting), c.chosen)
        << (c.setting ? c.setting : "(unset)");
  }
}

TEST(TerminalGraphicsChoiceTest, TheLargestWholeScaleThatLeavesALineBelow) {
  struct Case {
    int columns, rows, width_pixels, height_pixels;
    int scale;
  };
  // Cells of 6 x 13 pixels need 107 columns for 640 pixels and 37 rows for 480, both rounded up,
  // plus the free row: hence 107 x 38 is the smallest fit. At 200 x 60 with 10 x 20 cells, three
  // times would need 1440 / 20 = 72 rows where 59 are free, so the scale is 2. Zero stands for no
  // fit and for unknown pixels.
  const Case cases[] = {
      {130, 50, 130 * 6 + 4, 50 * 13 + 4, 1},  // xterm's 6x13 cells and border
      {107, 38, 107 * 6, 38 * 13, 1},          // just enough: 37 rows and one below
      {107, 37, 107 * 6, 37 * 13, 0},          // the picture would fill the last row
      {106, 50, 106 * 6, 50 * 13, 0},          // one column short
      {80, 24, 480, 312, 0},                   // an ordinary 80x24 xterm
      {200, 60, 200 * 10, 60 * 20, 2},         // 1280 x 1180: twice
      {300, 100, 300 * 10, 100 * 20, 4},       // 3000 x 1980: four times
      {130, 50, 0, 0, 0},                      // pixels unknown
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        platform::terminal::FitScale(640, 480, c.columns, c.rows, c.width_pixels, c.height_pixels),
        c.scale)
        << c.columns << "x" << c.rows << " cells, " << c.width_pixels << "x" << c.height_pixels;
  }
}

// A fake terminal on the other end of a socket pair: reads the query, then
// sends `reply` after `delay`.
class FakeTerminal {
 public:
  FakeTerminal(std::string reply, std::chrono::milliseconds delay) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    // The thread works on this object's members, so it starts only once the socket pair exists,
    // and the destructor joins it before they go away.
    thread_ = std::thread([this, reply = std::move(reply), delay] {
      char buffer[256];
      // A stream may deliver the query in pieces, so they are collected until the attributes
      // request, ESC [ c, has arrived.
      while (query_.find("\x1b[c") == std::string::npos) {
        const ssize_t n = ::read(fds_[1], buffer, sizeof buffer);
        if (n <= 0) return;
        query_.append(buffer, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(delay);
      if (!reply.empty()) (void)::write(fds_[1], reply.data(), reply.size());
    });
  }
  // The shutdown ends a read still waiting for a query that never came; without it the join could
  // block forever. The descriptors are closed only after the join, so the thread never uses a
  // closed one.
  ~FakeTerminal() {
    ::shutdown(fds_[0], SHUT_RDWR);
    thread_.join();
    ::close(fds_[0]);
    ::close(fds_[1]);
  }
  int program_end() const { return fds_[0]; }
  // What the program asked; read once the fake terminal has answered.
  const std::string& query() const { return query_; }

 private:
  int fds_[2] = {-1, -1};
  std::string query_;
  std::thread thread_;
};

TEST(TerminalAskTest, StopsAtTheAttributesAndKeepsTheKeysTypedMeanwhile) {
  using namespace std::chrono_literals;
  // One key before the answers and one between them. The attributes come last because they end the
  // wait.
  const FakeTerminal terminal(std::string("x") + kKittyOk + "\x1b[4;480;640t" + "y" + kXtermVt340,
                              5ms);
  // Text already present shows that new keys are appended and do not replace it.
  std::string keys = "earlier ";
  const auto start = std::chrono::steady_clock::now();
  const TerminalAnswers answers = platform::terminal::AskTerminal(
      terminal.program_end(), terminal.program_end(), true, 2000ms, keys);
  // The answer comes after about 5 ms and the limit is 2000 ms, so staying under 1000 ms shows
  // that the answer ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "waited past the answer";
  EXPECT_EQ(answers, (TerminalAnswers{.kitty = true,
                                      .sixel = true,
                                      .attributes = true,
                                      .width_pixels = 640,
                                      .height_pixels = 480}));
  EXPECT_EQ(keys, "earlier xy");
  EXPECT_EQ(terminal.query(), platform::terminal::TerminalQuery(true));
}

TEST(TerminalAskTest, ATerminalThatAnswersNothingIsWaitedForOnlyTheLimit) {
  using namespace std::chrono_literals;
  // The "k" arrives at once but is only a key, so it must not cut the wait short.
  const FakeTerminal terminal("k", 0ms);
  std::string keys;
  const auto start = std::chrono::steady_clock::now();
  const TerminalAnswers answers = platform::terminal::AskTerminal(
      terminal.program_end(), terminal.program_end(), false, 250ms, keys);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Ten milliseconds of tolerance below the 250 ms limit; the upper bound is wide enough for a
  // busy machine.
  EXPECT_GE(waited, 240ms);
  EXPECT_LT(waited, 2000ms);
  EXPECT_EQ(answers, TerminalAnswers{});
  EXPECT_EQ(keys, "k");
}

}  // namespace
