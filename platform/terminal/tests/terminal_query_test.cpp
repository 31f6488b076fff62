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

#include "terminal_drawing.h"

namespace {

using platform::terminal::AnswerReader;
using platform::terminal::Graphics;
using platform::terminal::GraphicsSetting;
using platform::terminal::PixelSize;
using platform::terminal::TerminalAnswers;

// The 4 standing alone among the parameters is what makes this device attributes answer count as
// sixel. kPlainXterm has 64 but no parameter that is just 4, so the reader has to compare whole
// numbers, not look for a digit.
constexpr char kXtermVt340[] = "\x1b[?63;1;2;4;6;9;15;16;22;28c";
constexpr char kPlainXterm[] = "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
// The id 31 is the one the query sends. Only the text OK after it sets the kitty answer: the error
// case below carries the same id and leaves it false.
constexpr char kKittyOk[] = "\x1b_Gi=31;OK\x1b\\";

// Input for one AnswerReader and what must come out of it: `answers` holds what was recognised,
// `other` the bytes handed back as keys, in their order. `done` says that the reader must already
// count the answers as complete before Finish is called.
struct ReaderCase {
  const char* what;
  std::string input;
  TerminalAnswers answers;
  bool done;
  std::string other;
};

TEST(TerminalAnswerReaderTest, TellsAnswersFromKeys) {
  // Fields left out of an initializer keep their defaults, so each case also checks that nothing
  // else was set. Size reports ending in t give the height first while PixelSize has the width
  // first: `4;650;780t` becomes {780, 650}. Sizes are taken up to 64 a side for a cell and 16384
  // for the text area and the graphics limit; with 65 or 16385 on one side the whole report is
  // consumed but sets nothing.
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
      {"the graphics limit, the cell and the text area",
       "\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[4;650;780t\x1b[?62;4c",
       {.sixel = true,
        .attributes = true,
        .text_area = {780, 650},
        .cell = {6, 13},
        .graphics_limit = {1000, 1000}},
       true,
       ""},
      {"the text area where the sixel geometry fails",
       "\x1b[?2;3;0S\x1b[4;650;780t\x1b[?62;4c",
       {.sixel = true, .attributes = true, .text_area = {780, 650}},
       true,
       ""},
      {"sizes no screen has, and numbers beyond an int",
       "\x1b[?2;0;2000000000;2000000000S\x1b[4;2147483647;2147483647t\x1b[6;65;8t"
       "\x1b[4;16385;100t\x1b[4;99999999999999999999;1t\x1b[?62;4c",
       {.sixel = true, .attributes = true},
       true,
       ""},
      {"the largest sizes still taken",
       "\x1b[?2;0;16384;16384S\x1b[6;64;64t\x1b[4;16384;16384t\x1b[?62;c",
       {.attributes = true,
        .text_area = {16384, 16384},
        .cell = {64, 64},
        .graphics_limit = {16384, 16384}},
       true,
       ""},
      {"a kitty answer of 100 KB is consumed, never typed",
       "a\x1b_Gi=31;OK" + std::string(100000, 'A') + "\x1b\\b\x1b[?62;c",
       {.attributes = true},
       true,
       "ab"},
      {"an unterminated kitty answer ends at the next sequence",
       "\x1b_Gi=31;OK\x1b[?62;4c",
       {.sixel = true, .attributes = true},
       true,
       ""},
      {"a kitty answer ended by BEL",
       "\x1b_Gi=31;OK\a\x1b[?62;c",
       {.kitty = true, .attributes = true},
       true,
       ""},
      {"an overlong device attributes answer is consumed",
       "\x1b[?" + std::string(1000, '1') + "cz",
       {},
       false,
       "z"},
      {"Alt+_ and Alt+[ with a letter are keys",
       "\x1b_x\x1b[?62;c\x1b_",
       {.attributes = true},
       true,
       "\x1b_x\x1b_"},
      {"keys with a 4 or 6 are keys",
       "\x1b[4~\x1b[4;5~\x1b[6;2~",
       {},
       false,
       "\x1b[4~\x1b[4;5~\x1b[6;2~"},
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
        // The view points at the loop's own copy of the byte, which is gone on the next turn, so
        // the reader has to keep the byte itself and not the view.
        for (const char byte : c.input) reader.Feed(std::string_view(&byte, 1));
      } else {
        reader.Feed(c.input);
      }
      // Taken before Finish, so that it speaks for the bytes fed and not for the end of the input.
      const bool done = reader.Done();
      reader.Finish();
      EXPECT_EQ(reader.answers(), c.answers);
      EXPECT_EQ(reader.TakeOther(), c.other);
      // This checks one direction only: a case marked done must be done, while a case marked false
      // passes either way.
      EXPECT_TRUE(done || !c.done);
    }
  }
}

TEST(TerminalAnswerReaderTest, ALongStringIsNoAnswer) {
  AnswerReader reader;
  // Without the `?` after the bracket this is no device attributes answer, so all 303 bytes come
  // back as typed. The overlong case in the table above has the `?` and is swallowed instead.
  const std::string long_sequence = "\x1b[" + std::string(300, '1') + "c";
  reader.Feed(long_sequence);
  reader.Finish();
  EXPECT_FALSE(reader.answers().attributes);
  EXPECT_EQ(reader.TakeOther(), long_sequence);
}

TEST(TerminalAnswerReaderTest, AnAnswerStillArrivingIsHandedOnAndDroppedNotTyped) {
  AnswerReader asking;
  // The kitty answer stops in the middle of its OK. The key before it can be taken at once, but
  // the begun answer must not show up among the keys.
  asking.Feed("k\x1b_Gi=31;O");
  EXPECT_TRUE(asking.AnswerBegun());
  EXPECT_EQ(asking.TakeOther(), "k");
  // The key source's reader goes on where the wait for answers stopped.
  AnswerReader keys;
  // TakeUnfinished carries the held bytes over to a second reader. Without them the rest of the
  // answer, `K` and its terminator, would arrive there as keystrokes.
  keys.Feed(asking.TakeUnfinished());
  // The first bytes complete the answer carried over, `j` is a key, and the end is a text area
  // report cut before its second size.
  keys.Feed("K\x1b\\j\x1b[4;60;");
  EXPECT_TRUE(keys.AnswerBegun());
  EXPECT_EQ(keys.TakeOther(), "j");
  // Given up (it stopped coming), it is dropped, and the next byte is a key.
  keys.DropAnswer();
  // Had the begun report not been dropped, this `x` would be read as part of it.
  keys.Feed("x");
  keys.Finish();
  EXPECT_EQ(keys.TakeOther(), "x");
  // A key's sequence cut off is a key's still.
  AnswerReader cut;
  // The same shape as a key with a modifier, such as `ESC [1;5A`, so it is not held to be an
  // answer and Finish gives it back whole.
  cut.Feed("\x1b[1;5");
  EXPECT_FALSE(cut.AnswerBegun());
  cut.Finish();
  EXPECT_EQ(cut.TakeOther(), "\x1b[1;5");
}

TEST(TerminalGraphicsChoiceTest, TheSettingInAnyCaseAndNothingElse) {
  struct Case {
    const char* value;
    GraphicsSetting setting;
  };
  // Unset and empty both mean auto. Case is ignored, but the word must match entirely: a missing
  // or extra letter or a leading space gives kUnknown, not a near match.
  const Case cases[] = {
      {nullptr, GraphicsSetting::kAuto},     {"", GraphicsSetting::kAuto},
      {"auto", GraphicsSetting::kAuto},      {"AUTO", GraphicsSetting::kAuto},
      {"kitty", GraphicsSetting::kKitty},    {"Kitty", GraphicsSetting::kKitty},
      {"SIXEL", GraphicsSetting::kSixel},    {"blocks", GraphicsSetting::kBlocks},
      {"BLOCKS", GraphicsSetting::kBlocks},  {"block", GraphicsSetting::kUnknown},
      {"sixels", GraphicsSetting::kUnknown}, {" kitty", GraphicsSetting::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::terminal::ReadGraphicsSetting(c.value), c.setting)
        << (c.value ? c.value : "(unset)");
  }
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
  // With no setting, kitty wins over sixel and sixel over blocks. A setting is obeyed even against
  // the answers: `kitty` is chosen though the terminal reported neither protocol.
  const Case cases[] = {
      {nullptr, both, Graphics::kKitty},   {nullptr, sixel, Graphics::kSixel},
      {nullptr, none, Graphics::kBlocks},  {"auto", both, Graphics::kKitty},
      {"", both, Graphics::kKitty},        {"sixel", both, Graphics::kSixel},
      {"blocks", both, Graphics::kBlocks}, {"kitty", none, Graphics::kKitty},
      {"sixel", none, Graphics::kSixel},   {"nonsense", sixel, Graphics::kSixel},
  };
  for (const Case& c : cases) {
    // ReadGraphicsSetting reports an unknown word as such, and the caller turns it into kAuto
    // before choosing. So `nonsense` with a sixel terminal ends at sixel.
    const GraphicsSetting setting = platform::terminal::ReadGraphicsSetting(c.setting);
    EXPECT_EQ(
        platform::terminal::ChooseGraphics(
            c.answers, setting == GraphicsSetting::kUnknown ? GraphicsSetting::kAuto : setting),
        c.chosen)
        << (c.setting ? c.setting : "(unset)");
  }
}

TEST(TerminalGraphicsChoiceTest, TheLargestWholeScaleWithinTheTextAreaAndTheLimit) {
  struct Case {
    const char* what;
    int columns, rows;
    PixelSize cell;
    PixelSize limit;
    int scale;
  };
  // The scale is the smaller whole quotient of the two sides, with one row kept free below the
  // picture, and 0 means it does not fit. For 200 x 60 cells of 10 x 20 pixels: 2000 / 640 gives
  // 3, 59 * 20 = 1180 and 1180 / 480 gives 2, so 2. A known limit bounds both sides too; without
  // one the bound is 4096, and 4096 / 640 gives 6. A limit of 16384 replaces that bound and allows
  // 25.
  const Case cases[] = {
      {"xterm's 6x13 cells", 130, 50, {6, 13}, {}, 1},
      {"just enough: 37 rows and one below", 107, 38, {6, 13}, {}, 1},
      {"the picture would fill the last row", 107, 37, {6, 13}, {}, 0},
      {"one column short", 106, 50, {6, 13}, {}, 0},
      {"an ordinary 80x24 xterm", 80, 24, {6, 13}, {}, 0},
      {"1280 x 1180: twice", 200, 60, {10, 20}, {}, 2},
      {"3000 x 1980: four times", 300, 100, {10, 20}, {}, 4},
      {"cells unknown", 130, 50, {}, {}, 0},
      {"a maximised xterm within its 1000 x 1000", 318, 82, {6, 13}, {1000, 1000}, 1},
      {"the same allowed 2000 x 2000", 318, 82, {6, 13}, {2000, 2000}, 2},
      {"a limit smaller than the screen", 318, 82, {6, 13}, {600, 600}, 0},
      {"no limit: no side beyond 4096", 2000, 600, {30, 30}, {}, 6},
      {"the largest grid and cells, in 64 bits", 65535, 65535, {64, 64}, {}, 6},
      {"a limit beyond the cap", 2000, 600, {30, 30}, {16384, 16384}, 25},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::terminal::FitScale(640, 480, c.columns, c.rows, c.cell, c.limit), c.scale)
        << c.what;
  }
}

TEST(TerminalGraphicsChoiceTest, TheCellFromItsOwnSizeThenFromTheTextAreaUnlessThatIsTheLimit) {
  struct Case {
    const char* what;
    TerminalAnswers answers;
    PixelSize cell;
  };
  // Dividing rounds down, which absorbs the border: 1912 / 318 gives 6 and 1070 / 82 gives 13,
  // with 4 pixels over each way. A text area equal to the graphics limit may have been clipped to
  // it, so no cell is derived from it. 9000 / 82 gives 109, over the 64 allowed, so that cell is
  // unknown as well.
  const Case cases[] = {
      {"the cell's own size", {.cell = {6, 13}}, {6, 13}},
      {"the cell's own size before a text area clipped to the limit",
       {.text_area = {1000, 1000}, .cell = {6, 13}, .graphics_limit = {1000, 1000}},
       {6, 13}},
      {"the text area divided, with xterm's border", {.text_area = {1912, 1070}}, {6, 13}},
      {"a text area that is the graphics limit",
       {.text_area = {1000, 1000}, .graphics_limit = {1000, 1000}},
       {}},
      {"a text area of cells over 64 pixels", {.text_area = {16000, 9000}}, {}},
      {"nothing", {}, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::terminal::CellFromAnswers(c.answers, 318, 82), c.cell) << c.what;
  }
  // The system's own pixels: whole cells, within 64 pixels a side.
  EXPECT_EQ(platform::terminal::CellOf({318, 82, 1912, 1070}), (PixelSize{6, 13}));
  // 8320 / 130 is exactly 64, but 3250 / 50 is 65, and one side too large discards the whole cell.
  EXPECT_EQ(platform::terminal::CellOf({130, 50, 8320, 3250}), PixelSize{});
  // A system that reports no width leaves the cell unknown, even with a usable height.
  EXPECT_EQ(platform::terminal::CellOf({130, 50, 0, 650}), PixelSize{});
}

// A fake terminal on the other end of a socket pair: reads the query, then
// sends `reply` after `delay`.
class FakeTerminal {
 public:
  // The thread uses this object's members, so it is started only after the socket pair exists, and
  // the destructor joins it.
  FakeTerminal(std::string reply, std::chrono::milliseconds delay) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
    thread_ = std::thread([this, reply = std::move(reply), delay] {
      char buffer[256];
      // The stream may deliver the query in pieces, so it is gathered until the attributes
      // request, which comes last in it.
      while (query_.find("\x1b[c") == std::string::npos) {
        const ssize_t n = ::read(fds_[1], buffer, sizeof buffer);
        // Also the way out when the destructor shuts the socket down before a full query came.
        if (n <= 0) return;
        query_.append(buffer, static_cast<std::size_t>(n));
      }
      std::this_thread::sleep_for(delay);
      if (!reply.empty()) (void)::write(fds_[1], reply.data(), reply.size());
    });
  }
  // Shutting down comes first because the thread may still be blocked in read, and join would then
  // never return. The descriptors are closed only after the join, so the thread cannot use a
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
  // Written by the thread without a lock. A test should read it only after receiving the reply,
  // which is sent after the last append.
  std::string query_;
  std::thread thread_;
};

TEST(TerminalAskTest, StopsAtTheAttributesAndKeepsTheKeysTypedMeanwhile) {
  using namespace std::chrono_literals;
  // Keys stand between the answers, and the attributes come last, since they end the wait.
  const FakeTerminal terminal(std::string("x") + kKittyOk + "\x1b[4;480;640t" + "y" + kXtermVt340,
                              5ms);
  // Not empty at the start, to show that AskTerminal appends to the keys and does not replace
  // them.
  std::string keys = "earlier ";
  const auto start = std::chrono::steady_clock::now();
  const TerminalAnswers answers = platform::terminal::AskTerminal(
      terminal.program_end(), terminal.program_end(), {}, 2000ms, keys);
  // The limit is 2000 ms and the reply comes after about 5, so a return within 1000 shows that the
  // attributes ended the wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1000ms) << "waited past the answer";
  EXPECT_EQ(
      answers,
      (TerminalAnswers{.kitty = true, .sixel = true, .attributes = true, .text_area = {640, 480}}));
  EXPECT_EQ(keys, "earlier xy");
  EXPECT_EQ(terminal.query(), platform::terminal::TerminalQuery({}));
}

TEST(TerminalAskTest, AsksTheLimitAndTheSizesAndNoKittyWhereTold) {
  using platform::terminal::TerminalQuery;
  const std::string kitty = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  // The attributes request closes every form of the query. Its answer is what AskTerminal stops
  // at, so anything asked after it could be missed.
  EXPECT_EQ(TerminalQuery({}), kitty + "\x1b[?2;4;0S\x1b[16t\x1b[14t\x1b[c");
  // In a multiplexer, which would show the kitty string as a title.
  EXPECT_EQ(TerminalQuery({.kitty = false}), "\x1b[?2;4;0S\x1b[16t\x1b[14t\x1b[c");
  // Turning pixel_size off removes both size requests, the cell's `16t` and the text area's `14t`.
  EXPECT_EQ(TerminalQuery({.graphics_limit = false, .pixel_size = false}), kitty + "\x1b[c");
}

TEST(TerminalAskTest, ATerminalThatAnswersNothingIsWaitedForOnlyTheLimit) {
  using namespace std::chrono_literals;
  // The reply is a key and no answer: it must be kept, but it must not end the wait.
  const FakeTerminal terminal("k", 0ms);
  std::string keys;
  const auto start = std::chrono::steady_clock::now();
  const TerminalAnswers answers = platform::terminal::AskTerminal(
      terminal.program_end(), terminal.program_end(), {.pixel_size = false}, 250ms, keys);
  const auto waited = std::chrono::steady_clock::now() - start;
  // Slightly under the 250 ms limit to leave room for timer rounding; the upper bound is wide so
  // that a busy machine does not fail the test.
  EXPECT_GE(waited, 240ms);
  EXPECT_LT(waited, 2000ms);
  EXPECT_EQ(answers, TerminalAnswers{});
  EXPECT_EQ(keys, "k");
}

}  // namespace
