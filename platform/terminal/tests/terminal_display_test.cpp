// The terminal display behind the graphics operations, on a pseudo-terminal
// as standard output: detection, the first frame, the text below the
// picture, the restore of the terminal and the pictures that follow.
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "test_support/environment.h"

namespace {

using namespace std::chrono_literals;

using Environment = test_support::ScopedEnvironment;

// Standard output on a pseudo-terminal of the given size; a thread reads
// everything written to it.
class PseudoTerminal {
 public:
  // The size in pixels too where given (0: the terminal does not say).
  PseudoTerminal(int columns, int rows, int width_pixels = 0, int height_pixels = 0) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(width_pixels);
    size.ws_ypixel = static_cast<unsigned short>(height_pixels);
    if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    // The bytes as written: no line ends turned into carriage return and line feed.
    termios settings{};
    ::tcgetattr(slave_, &settings);
    settings.c_oflag &= static_cast<tcflag_t>(~OPOST);
    ::tcsetattr(slave_, TCSANOW, &settings);
    std::fflush(stdout);
    saved_stdout_ = ::dup(STDOUT_FILENO);
    ::dup2(slave_, STDOUT_FILENO);
    reader_ = std::thread([this] {
      char chunk[4096];
      while (!stop_.load()) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, 10) <= 0) continue;
        const ssize_t got = ::read(master_, chunk, sizeof chunk);
        if (got <= 0) break;
        const std::lock_guard<std::mutex> lock(mutex_);
        received_.append(chunk, static_cast<std::size_t>(got));
      }
    });
  }
  ~PseudoTerminal() {
    if (saved_stdout_ >= 0) {
      std::fflush(stdout);
      ::dup2(saved_stdout_, STDOUT_FILENO);
      ::close(saved_stdout_);
    }
    stop_.store(true);
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  PseudoTerminal(const PseudoTerminal&) = delete;
  PseudoTerminal& operator=(const PseudoTerminal&) = delete;

  bool open() const { return saved_stdout_ >= 0; }
  void Resize(int columns, int rows, int width_pixels = 0, int height_pixels = 0) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(width_pixels);
    size.ws_ypixel = static_cast<unsigned short>(height_pixels);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }
  // What arrived since the last call, once the output has been quiet for
  // 50 ms: long enough that a loaded machine's reader thread has caught up.
  std::string Take() {
    std::size_t last = static_cast<std::size_t>(-1);
    int quiet = 0;
    for (int i = 0; i < 400 && quiet < 5; ++i) {
      std::this_thread::sleep_for(10ms);
      const std::lock_guard<std::mutex> lock(mutex_);
      quiet = received_.size() == last ? quiet + 1 : 0;
      last = received_.size();
    }
    const std::lock_guard<std::mutex> lock(mutex_);
    std::string taken;
    taken.swap(received_);
    return taken;
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  int saved_stdout_ = -1;
  std::thread reader_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  std::string received_;
};

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

const std::string kSaveAndHide =
    "\x1b"
    "7\x1b[?25l";
const std::string kBelowPicture =
    "\x1b"
    "8\x1b[0m\r\n\x1b[?25h";

class TerminalDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ResetGraphics();
    platform::UseTerminalDisplay(502, 358);  // the part the program draws on
  }
  void TearDown() override { platform::ResetGraphics(); }

  Environment no_x_{"DISPLAY", nullptr};
  Environment no_wayland_{"WAYLAND_DISPLAY", nullptr};
  Environment no_sdl_choice_{"SDL_VIDEODRIVER", nullptr};
  Environment term_{"TERM", "xterm-256color"};
  Environment colours_{"COLORTERM", "truecolor"};
};

// While standard output is the pseudo-terminal, failures would be written
// into it; each test first collects what arrived, then checks it.
TEST_F(TerminalDisplayTest, AStartedPictureTheTextBelowItAndTheNextPicture) {
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  std::string first, frame, unchanged, below, below_again, next;
  {
    PseudoTerminal terminal(100, 30);
    ASSERT_TRUE(terminal.open());
    platform::DetectGraph(driver, mode);
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    first = terminal.Take();
    if (platform::GraphResult() == platform::kGrOk) {
      platform::Bar(0, 0, 200, 200);
      platform::PresentFramebuffer();
      frame = terminal.Take();
      platform::PresentFramebuffer();
      unchanged = terminal.Take();
      // Text for the console goes below the picture.
      platform::PrepareConsoleText();
      below = terminal.Take();
      platform::PrepareConsoleText();
      platform::PresentFramebuffer();
      below_again = terminal.Take();
      // Drawing goes on: a new picture below the text.
      platform::PutPixel(300, 300, 15);
      platform::PresentFramebuffer();
      next = terminal.Take();
    }
    platform::ResetGraphics();  // its last words still into the pseudo-terminal
  }
  EXPECT_EQ(driver, platform::kDriverVga) << "a terminal serves as the display";
  // The cleared screen: 29 rows made room for (the last row stays for the
  // line below), all black.
  EXPECT_EQ(first.substr(0, 1 + 29), "\r" + std::string(28, '\n') + "\x1b");
  EXPECT_TRUE(Contains(first, kSaveAndHide));
  EXPECT_TRUE(Contains(first, "48;2;0;0;0m"));
  EXPECT_FALSE(Contains(first, "255;255;255"));
  EXPECT_TRUE(Contains(frame, "255;255;255"));
  EXPECT_FALSE(Contains(frame, "\n")) << "a later frame only moves within the picture";
  EXPECT_EQ(unchanged, "") << "nothing changed, nothing written";
  EXPECT_EQ(below, kBelowPicture);
  EXPECT_EQ(below_again, "");
  EXPECT_EQ(next.substr(0, 1 + 29), "\r" + std::string(28, '\n') + "\x1b");
}

TEST_F(TerminalDisplayTest, RestoredOnceThenDrawnAgainAfterAResumeNotice) {
  std::string restored, restored_again, unchanged, again;
  {
    PseudoTerminal terminal(100, 30);
    ASSERT_TRUE(terminal.open());
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    platform::DetectGraph(driver, mode);
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    (void)terminal.Take();
    platform::RestoreTerminalDisplay();
    restored = terminal.Take();
    platform::RestoreTerminalDisplay();
    restored_again = terminal.Take();
    platform::PresentFramebuffer();
    unchanged = terminal.Take();
    // The continue signal after a suspension brings the notice: the picture
    // is drawn afresh below what the shell wrote meanwhile.
    platform::NoteTerminalResized();
    platform::PresentFramebuffer();
    again = terminal.Take();
    platform::ResetGraphics();
  }
  EXPECT_EQ(restored, kBelowPicture);
  EXPECT_EQ(restored_again, "\x1b[0m\x1b[?25h") << "the cursor moves below only once";
  EXPECT_EQ(unchanged, "") << "an unchanged screen is not drawn again by itself";
  EXPECT_EQ(again.substr(0, 1 + 29), "\r" + std::string(28, '\n') + "\x1b");
  EXPECT_TRUE(EndsWith(again,
                       "\x1b[0m\x1b"
                       "8"));
}

TEST_F(TerminalDisplayTest, AResizeRedrawsThePictureInItsPlace) {
  std::string redrawn, reset;
  {
    PseudoTerminal terminal(100, 30);
    ASSERT_TRUE(terminal.open());
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    platform::DetectGraph(driver, mode);
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    (void)terminal.Take();
    terminal.Resize(60, 20);
    platform::NoteTerminalResized();
    platform::PresentFramebuffer();
    redrawn = terminal.Take();
    // Graphics reset: the cursor below the picture, as at any end.
    platform::ResetGraphics();
    reset = terminal.Take();
  }
  // Back to the old picture's top row, erase below, room for 19 rows.
  EXPECT_EQ(redrawn.substr(0, 12),
            "\x1b"
            "8\x1b[28A\r\x1b[J\r");
  EXPECT_EQ(redrawn.substr(11, 1 + 19), "\r" + std::string(18, '\n') + "\x1b");
  EXPECT_EQ(reset, kBelowPicture);
}

TEST_F(TerminalDisplayTest, ADumbTerminalIsNoDisplay) {
  Environment dumb("TERM", "dumb");
  std::int16_t driver = 0;
  std::int16_t mode = 0;
  std::string written;
  {
    PseudoTerminal terminal(100, 30);
    ASSERT_TRUE(terminal.open());
    platform::DetectGraph(driver, mode);
    written = terminal.Take();
  }
  EXPECT_EQ(driver, platform::kGrNotDetected);
  EXPECT_EQ(written, "");
}

TEST_F(TerminalDisplayTest, AnImageWhereItFitsHalfBlocksWhereItDoesNot) {
  // The drawing named by the setting (standard input is no terminal here,
  // so nothing is asked): 130 x 50 cells of 6 x 13 pixels hold 640 x 480.
  struct Case {
    const char* setting;
    std::string image_start;
  };
  const Case cases[] = {{"sixel", "\x1bP0;1q\"1;1;640;480#0;2;0;0;0"},
                        {"kitty", "\x1b_Ga=T,f=100,i="}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    Environment graphics("DIFFRACTION_TERMINAL_GRAPHICS", c.setting);
    std::string first, resized, back, ended;
    {
      PseudoTerminal terminal(130, 50, 780, 650);
      ASSERT_TRUE(terminal.open());
      std::int16_t driver = 0;
      std::int16_t mode = 0;
      platform::DetectGraph(driver, mode);
      platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
      first = terminal.Take();
      terminal.Resize(80, 24, 480, 312);
      platform::NoteTerminalResized();
      platform::PresentFramebuffer();
      resized = terminal.Take();
      terminal.Resize(130, 50, 1560, 1300);  // cells of 12 x 26: twice
      platform::NoteTerminalResized();
      platform::PresentFramebuffer();
      back = terminal.Take();
      platform::ResetGraphics();
      ended = terminal.Take();
    }
    // Room for 37 rows of 13 pixels and one below for the cursor, the image
    // at their top, the cursor back on the row below it.
    EXPECT_EQ(first.substr(0, 1 + 37), "\r" + std::string(37, '\n'));
    EXPECT_TRUE(Contains(first, kSaveAndHide +
                                    "\x1b"
                                    "8\x1b[37A\r" +
                                    c.image_start));
    EXPECT_TRUE(EndsWith(first,
                         "\x1b\\\x1b"
                         "8"));
    // Too small for 1:1: the image taken away, the half blocks in its place.
    EXPECT_EQ(resized.substr(0, 11),
              "\x1b"
              "8\x1b[37A\r\x1b[J");
    EXPECT_FALSE(Contains(resized, c.image_start));
    EXPECT_TRUE(Contains(resized, "48;2;0;0;0m")) << "the cleared screen in half blocks";
    // Large enough for twice the size: 37 rows of 26 pixels again.
    EXPECT_TRUE(Contains(back, "\r" + std::string(37, '\n') + kSaveAndHide));
    EXPECT_TRUE(std::string(c.setting) != "sixel" || Contains(back, "\"1;1;1280;960"));
    // At the end the image stays, the cursor on the row below it, shown.
    EXPECT_EQ(ended,
              "\x1b"
              "8\x1b[0m\r\x1b[?25h");
  }
}

TEST_F(TerminalDisplayTest, AResizeThatKeepsTheScaleDrawsTheImageAfreshWhereTheCursorIs) {
  // A terminal moves an image with the text when its window grows or
  // shrinks, and the cursor with it, but not the place saved: the image is
  // erased and drawn again from the cursor, in its new place, whole.
  Environment graphics("DIFFRACTION_TERMINAL_GRAPHICS", "sixel");
  struct Case {
    int columns, rows;
  };
  for (const Case c : {Case{200, 60}, Case{110, 38}}) {
    SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
    std::string resized, again, ended;
    {
      PseudoTerminal terminal(120, 40, 720, 520);
      ASSERT_TRUE(terminal.open());
      std::int16_t driver = 0;
      std::int16_t mode = 0;
      platform::DetectGraph(driver, mode);
      platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
      (void)terminal.Take();
      terminal.Resize(c.columns, c.rows, c.columns * 6, c.rows * 13);  // the same 6 x 13 cells
      platform::NoteTerminalResized();
      platform::PresentFramebuffer();
      resized = terminal.Take();
      platform::NoteTerminalResized();
      platform::PresentFramebuffer();
      again = terminal.Take();
      platform::ResetGraphics();
      ended = terminal.Take();
    }
    EXPECT_EQ(resized.substr(0, 14), kSaveAndHide.substr(0, 2) +
                                         "\x1b"
                                         "8\x1b[37A\r\x1b[J\r");
    EXPECT_TRUE(Contains(resized, "\x1bP0;1q\"1;1;640;480")) << "not drawn again whole";
    EXPECT_EQ(again, "") << "the same size once more: nothing to draw";
    EXPECT_EQ(ended,
              "\x1b"
              "8\x1b[0m\r\x1b[?25h");
  }
}

TEST_F(TerminalDisplayTest, ASignalLeavesTheCursorOnTheRowBelowTheImage) {
  Environment graphics("DIFFRACTION_TERMINAL_GRAPHICS", "sixel");
  std::string restored;
  {
    PseudoTerminal terminal(130, 50, 780, 650);
    ASSERT_TRUE(terminal.open());
    std::int16_t driver = 0;
    std::int16_t mode = 0;
    platform::DetectGraph(driver, mode);
    platform::InitGraph(driver, mode, DIFFRACTION_TEST_DRIVER_DIR);
    (void)terminal.Take();
    platform::RestoreTerminalDisplay();  // as the signal handlers do
    restored = terminal.Take();
    platform::ResetGraphics();
  }
  // That row is the line below the picture: no line feed, which would leave
  // a blank line (or scroll the image's top off a full screen).
  EXPECT_EQ(restored,
            "\x1b"
            "8\x1b[0m\r\x1b[?25h");
}

}  // namespace
