// The built program on a terminal that answers its questions badly: sizes
// beyond any screen, sizes whose products overflow, answers cut off, huge or
// trickling in, and the graphics limit a terminal gives. Whatever comes, the
// run ends in its usual time and memory, the images keep within what the
// terminal said it shows, and the keys typed around the answers decide the
// cells, in order, with no byte of an answer among them.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "fake_terminal.h"
#include "program_texts.h"

namespace {

using namespace std::chrono_literals;
using app::test_terminal::FakeTerminal;
using app::test_terminal::Size;

// `extra` first: it overrides the settings that follow.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::vector<std::string> environment = extra;
  environment.insert(environment.end(), {"TERM=xterm-256color", "DIFFRACTION_DISPLAY=terminal"});
  for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
    if (const char* value = std::getenv(name))
      environment.push_back(std::string(name) + "=" + value);
  }
  return environment;
}

// The width and height of every sixel image in `output` (its raster
// attributes, "1;1;W;H after the introducer).
std::vector<std::pair<int, int>> SixelRasters(const std::string& output) {
  std::vector<std::pair<int, int>> rasters;
  for (std::size_t at = output.find("\x1bP"); at != std::string::npos;
       at = output.find("\x1bP", at + 2)) {
    const std::size_t raster = output.find("q\"1;1;", at);
    if (raster == std::string::npos || raster > at + 8) continue;
    int width = 0;
    int height = 0;
    if (std::sscanf(output.c_str() + raster + 6, "%d;%d", &width, &height) == 2) {
      rasters.emplace_back(width, height);
    }
  }
  return rasters;
}

struct Answer {
  std::string bytes{};
  std::chrono::milliseconds between_bytes{0};  // 0: all at once
};

struct Scenario {
  const char* what;
  Size size;
  std::vector<Answer> answers{};
  // How long after the answers the rest of the keys are typed.
  std::chrono::milliseconds pause_after{0};
  // Every sixel image within this size (0: no sixel expected).
  int largest_width = 0;
  int largest_height = 0;
  // The terminal's size after the answers (0 columns: unchanged).
  Size resized{0, 0};
  // The image drawn on cells 13 pixels high: 37 rows made room for.
  bool draws_sixel = false;
};

const std::string kSixelAttributes = "\x1b[?63;1;2;4;6;9;15;16;22;28c";

TEST(ProgramOnAFakeTerminal, HostileAnswersCostNoTimeNoMemoryAndNoKey) {
  const Scenario scenarios[] = {
      {"giant sizes",
       {130, 50},
       {{"\x1b[?2;0;2000000000;2000000000S\x1b[6;2000000000;2000000000t"
         "\x1b[4;2147483647;2147483647t" +
         kSixelAttributes}},
       0ms,
       4096,
       4096},
      {"sizes whose products overflow",
       {200, 50},
       {{"\x1b[4;60;8000000t\x1b[6;40000;40000t" + kSixelAttributes}},
       0ms,
       4096,
       4096,
       {65535, 50}},
      {"an unterminated kitty answer", {130, 50}, {{"\x1b_Gi=31;OK"}}, 1500ms},
      {"a kitty answer of 100 KB",
       {130, 50},
       {{"\x1b_Gi=31;" + std::string(100000, 'A') + "\x1b\\\x1b[?62;c"}}},
      {"answers a byte every 50 ms", {130, 50}, {{"\x1b_Gi=31;OK\x1b\\\x1b[?62;4c", 50ms}}, 300ms},
      {"answers a byte every 50 ms after the wait",
       {130, 50},
       {{"\x1b[4;650;780t\x1b[?62;4c", 50ms}},
       300ms},
      {"a graphics limit smaller than the text area",
       {318, 82, 1908, 1066},
       {{"\x1b[?2;0;1000;1000S" + kSixelAttributes}},
       0ms,
       1000,
       1000,
       {0, 0},
       true},
      {"over ssh: no pixels, the text area's size clipped to the graphics limit",
       {318, 82},
       {{"\x1b[?2;0;1000;1000S\x1b[6;13;6t\x1b[4;1000;1000t" + kSixelAttributes}},
       0ms,
       1000,
       1000,
       {0, 0},
       true},
      {"no graphics limit and a vast text area",
       {2000, 600, 60000, 18000},
       {{kSixelAttributes}},
       0ms,
       4096,
       4096},
  };
  for (const Scenario& s : scenarios) {
    SCOPED_TRACE(s.what);
    FakeTerminal terminal(DIFFRACTION_PROGRAM, Environment({}), s.size);
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.WaitFor(app::test_texts::kPromptWavelength));
    terminal.Type("100 50\r");
    // The questions end with the device attributes; keys typed while the
    // answers are awaited come first.
    const bool asked = terminal.WaitFor("\x1b[c");
    terminal.Type("xxxxx");
    const std::size_t answered_at = terminal.output().size();
    for (const Answer& answer : s.answers) {
      if (answer.between_bytes.count() == 0) {
        terminal.Type(answer.bytes);
      } else {
        terminal.TypeSlowly(answer.bytes, answer.between_bytes);
      }
    }
    terminal.ReadFor(s.pause_after);
    if (s.resized.columns > 0) {
      terminal.Resize(s.resized);
      terminal.ReadFor(300ms);
    }
    // The rest of the cells, the last one open, then "k": a byte of an answer
    // taken as a key would push the open cell out of the barrier (status 200).
    terminal.Type(std::string(394, 'x') + " k");
    const auto start = std::chrono::steady_clock::now();
    const app::test_terminal::Ending ending = terminal.End();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(asked) << "no question was asked";
    EXPECT_EQ(ending.status, 0) << "answers taken as keys, or no end in time";
    EXPECT_LT(took, 15s);
    EXPECT_LT(ending.peak_kilobytes, 150 * 1024);
    const std::size_t written = terminal.output().size() - answered_at;
    EXPECT_LT(written, std::size_t{8} << 20) << "bytes written after the answers";
    const auto rasters = SixelRasters(terminal.output());
    if (s.draws_sixel) {
      EXPECT_FALSE(rasters.empty()) << "no sixel image";
      // The terminal turns each line feed into a carriage return and one.
      std::string room = "\r";
      for (int row = 0; row < 37; ++row) room += "\r\n";
      EXPECT_NE(terminal.output().find(room + "\x1b"
                                              "7"),
                std::string::npos)
          << "not placed on cells 13 pixels high";
    }
    if (s.largest_width > 0) {
      for (const auto& [width, height] : rasters) {
        EXPECT_LE(width, s.largest_width);
        EXPECT_LE(height, s.largest_height);
      }
    }
    std::printf(
        "%s: status %d, %.0f ms to the end, %ld KB peak, %zu bytes written, %zu sixel images\n",
        s.what, ending.status, std::chrono::duration<double, std::milli>(took).count(),
        ending.peak_kilobytes, written, rasters.size());
  }
}

// A double slit: columns 8 and 13 open in rows 5 to 16, in the order the
// program asks for the cells.
std::string DoubleSlit() {
  std::string keys;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) keys += (a == 8 || a == 13) && b >= 5 && b <= 16 ? ' ' : 'x';
  }
  return keys;
}

// Where the cursor goes when the terminal is given back below an image.
const std::string kGivenBackBelowImage =
    "\x1b"
    "8\x1b[0m\r\x1b[?25h";

// Escape sequences, carriage returns and line feeds taken out of `text`:
// what a terminal would show as characters.
std::string ShownAsText(std::string_view text) {
  std::string shown;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      i += 2;
      while (i < text.size() && (static_cast<unsigned char>(text[i]) < 0x40 ||
                                 static_cast<unsigned char>(text[i]) > 0x7E)) {
        ++i;
      }
    } else if (text[i] == '\x1b') {
      ++i;
    } else if (text[i] != '\r' && text[i] != '\n') {
      shown += text[i];
    }
  }
  return shown;
}

TEST(ProgramOnAFakeTerminal, CtrlZWhileAnImageIsWrittenClosesItAndFgDrawsItWhole) {
  // Cells of 64 x 64 pixels (the picture six times enlarged) on a terminal
  // that reads 25 KB a second: the field's picture takes seconds to go out,
  // and Ctrl-Z comes while an image's string is open.
  FakeTerminal terminal(DIFFRACTION_PROGRAM, Environment({"DIFFRACTION_TERMINAL_GRAPHICS=sixel"}),
                        {130, 50, 8320, 3200});
  ASSERT_TRUE(terminal.started());
  ASSERT_TRUE(terminal.WaitFor(app::test_texts::kPromptWavelength));
  terminal.Type("100 50\r");
  ASSERT_TRUE(terminal.WaitFor("\x1bP"));
  terminal.ReadFor(300ms);
  const std::size_t picture_from = terminal.output().size();
  terminal.Type(DoubleSlit());
  terminal.ReadSlowlyFor(1000ms, 256);
  terminal.Type("\x1a");
  terminal.ReadSlowlyFor(1500ms, 256);
  EXPECT_EQ(terminal.State(), 'T') << "not stopped";
  const std::size_t stopped_at = terminal.output().size();
  terminal.Signal(SIGCONT);  // as the shell's fg
  terminal.ReadFor(2000ms);
  terminal.Type("k");
  EXPECT_EQ(terminal.End().status, 0);

  const std::string& output = terminal.output();
  const std::size_t given_back = output.find(kGivenBackBelowImage, picture_from);
  ASSERT_NE(given_back, std::string::npos) << "the terminal was not given back";
  ASSERT_LE(given_back, stopped_at);
  // No image string open where the terminal is given back: as many ended as
  // begun before it.
  const std::string_view before(output.data() + picture_from, given_back - picture_from);
  std::size_t begun = 0;
  std::size_t ended = 0;
  for (std::size_t at = before.find("\x1bP"); at != std::string::npos;
       at = before.find("\x1bP", at + 2)) {
    ++begun;
  }
  for (std::size_t at = before.find("\x1b\\"); at != std::string::npos;
       at = before.find("\x1b\\", at + 2)) {
    ++ended;
  }
  EXPECT_GT(begun, 0u) << "no image was being written";
  EXPECT_EQ(begun, ended) << "an image string open when the terminal was given back";
  // After fg nothing of the old frame as text, then the picture whole.
  const std::size_t next_image = output.find("\x1bP", given_back);
  ASSERT_NE(next_image, std::string::npos) << "nothing drawn after fg";
  EXPECT_EQ(ShownAsText(std::string_view(output).substr(given_back, next_image - given_back)), "");
  EXPECT_EQ(output.compare(next_image, 20, "\x1bP0;1q\"1;1;3840;2880"), 0)
      << "the picture is not drawn whole after fg";
}

TEST(ProgramOnAFakeTerminal, ASignalWhileAnImageIsWrittenEndsTheImageBeforeTheTerminalIsGivenBack) {
  struct Case {
    int signal_number;
    int status;  // 255 for the ending signals, 128 + the signal for the others
  };
  for (const Case c : {Case{SIGTERM, 255}, Case{SIGUSR1, 128 + SIGUSR1}}) {
    SCOPED_TRACE(c.signal_number);
    FakeTerminal terminal(DIFFRACTION_PROGRAM, Environment({"DIFFRACTION_TERMINAL_GRAPHICS=sixel"}),
                          {130, 50, 8320, 3200});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.WaitFor(app::test_texts::kPromptWavelength));
    terminal.Type("100 50\r");
    ASSERT_TRUE(terminal.WaitFor("\x1bP"));
    terminal.ReadFor(300ms);
    const std::size_t picture_from = terminal.output().size();
    terminal.Type(DoubleSlit());
    terminal.ReadSlowlyFor(1000ms, 256);
    terminal.Signal(c.signal_number);
    terminal.ReadSlowlyFor(1500ms, 256);
    EXPECT_EQ(terminal.End().status, c.status);
    const std::string& output = terminal.output();
    const std::size_t given_back = output.find(kGivenBackBelowImage, picture_from);
    ASSERT_NE(given_back, std::string::npos) << "the terminal was not given back";
    const std::string_view before(output.data() + picture_from, given_back - picture_from);
    std::size_t begun = 0;
    std::size_t ended = 0;
    for (std::size_t at = before.find("\x1bP"); at != std::string::npos;
         at = before.find("\x1bP", at + 2)) {
      ++begun;
    }
    for (std::size_t at = before.find("\x1b\\"); at != std::string::npos;
         at = before.find("\x1b\\", at + 2)) {
      ++ended;
    }
    EXPECT_GT(begun, 0u) << "no image was being written";
    EXPECT_EQ(begun, ended) << "an image string open when the terminal was given back";
    EXPECT_EQ(ShownAsText(std::string_view(output).substr(given_back)), "")
        << "image data after the terminal was given back";
  }
}

TEST(ProgramOnAFakeTerminal, TheDisplaySettingsInAnyCaseAndAWordOnAnyOtherValue) {
  struct Case {
    std::string setting;
    std::string warning;  // on standard error, the terminal here; empty: none
    bool asks;            // the terminal is asked what it draws
    int status;
  };
  const Case cases[] = {
      {"DIFFRACTION_TERMINAL_GRAPHICS=BLOCKS", "", false, 0},
      {"DIFFRACTION_TERMINAL_GRAPHICS=Sixel", "", true, 0},
      {"DIFFRACTION_TERMINAL_GRAPHICS=sixels",
       "diffraction: DIFFRACTION_TERMINAL_GRAPHICS=sixels is not auto, kitty, sixel or blocks; "
       "auto is used\r\n",
       true, 0},
      // No window can open here: the window only, and the graphics message.
      {"DIFFRACTION_DISPLAY=WINDOW", "", false, 1},
      {"DIFFRACTION_DISPLAY=Terminal", "", true, 0},
      {"DIFFRACTION_DISPLAY=screen",
       "diffraction: DIFFRACTION_DISPLAY=screen is not auto, terminal or window; auto is used\r\n",
       true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    FakeTerminal terminal(DIFFRACTION_PROGRAM, Environment({c.setting}), {130, 50});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.WaitFor(app::test_texts::kPromptWavelength));
    terminal.Type("100 50\r");
    if (c.asks) {
      EXPECT_TRUE(terminal.WaitFor("\x1b[c"));
      terminal.Type("\x1b[?62;c");
    }
    terminal.ReadFor(500ms);
    terminal.Type(std::string(399, 'x') + " k");
    EXPECT_EQ(terminal.End().status, c.status);
    const std::string& output = terminal.output();
    EXPECT_EQ(output.find("\x1b[c") != std::string::npos, c.asks);
    const std::size_t warning = output.find("diffraction: DIFFRACTION_");
    if (c.warning.empty()) {
      EXPECT_EQ(warning, std::string::npos)
          << output.substr(warning == std::string::npos ? 0 : warning, 120);
    } else {
      EXPECT_EQ(output.compare(warning, c.warning.size(), c.warning), 0) << output.substr(0, 300);
      EXPECT_EQ(output.find("diffraction: DIFFRACTION_", warning + 1), std::string::npos)
          << "said more than once";
      EXPECT_LT(warning, output.find(app::test_texts::kPromptWavelength))
          << "not said at the start";
    }
  }
}

TEST(ProgramOnAFakeTerminal, AKittyPictureCostsNoMoreThanTwiceTheSixelOne) {
  // A whole run, the first 60 cells typed one by one as a person types them
  // (a frame each), the rest pasted: each frame sends only the rows that
  // changed, in either kind of image.
  std::size_t bytes[2] = {};
  const char* const settings[2] = {"DIFFRACTION_TERMINAL_GRAPHICS=sixel",
                                   "DIFFRACTION_TERMINAL_GRAPHICS=kitty"};
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(settings[kind]);
    FakeTerminal terminal(DIFFRACTION_PROGRAM, Environment({settings[kind]}), {130, 50, 780, 650});
    ASSERT_TRUE(terminal.started());
    ASSERT_TRUE(terminal.WaitFor(app::test_texts::kPromptWavelength));
    terminal.Type("100 50\r");
    ASSERT_TRUE(terminal.WaitFor("\x1b[c"));
    terminal.Type("\x1b[?62;4c");
    const std::size_t from = terminal.output().size();
    const std::string cells = DoubleSlit();
    terminal.TypeSlowly(cells.substr(0, 60), 40ms);
    terminal.Type(cells.substr(60));
    terminal.ReadFor(1000ms);
    terminal.Type("k");
    EXPECT_EQ(terminal.End().status, 0);
    bytes[kind] = terminal.output().size() - from;
  }
  std::printf("a run's pictures: %zu bytes as sixel, %zu as kitty\n", bytes[0], bytes[1]);
  EXPECT_LE(bytes[1], 2 * bytes[0]);
}

}  // namespace
