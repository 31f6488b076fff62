// The presenter that shows the graphics screen on the terminal of standard
// output: as one image where the terminal draws sixel or kitty images and
// the screen fits (platform/terminal/terminal_image.h), otherwise through
// the half-block picture (platform/terminal/terminal_picture.h).
#include "platform/terminal/terminal_display.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/console/write_all.h"
#include "platform/exit_guard/give_back.h"
#include "platform/graphics/presenter.h"
#include "platform/terminal/terminal_image.h"
#include "platform/terminal/terminal_picture.h"
#include "terminal_drawing.h"
#include "terminal_escapes.h"

namespace platform::terminal {
namespace {

using Clock = std::chrono::steady_clock;

// Read by RestoreTerminalDisplay, which may run in a signal handler: plain
// lock-free atomics only.
std::atomic<bool> g_terminal_open{false};
std::atomic<bool> g_picture_shown{false};
// The picture shown is an image, whose cursor rests on the line below it.
std::atomic<bool> g_image_shown{false};
std::atomic<bool> g_resized{true};
// A frame with an image is being written: a sixel or kitty string may be
// open, to be closed before anything else is written.
std::atomic<bool> g_string_open{false};
// Counts the give-backs: a frame being written when one comes is abandoned.
std::atomic<unsigned> g_given_back{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The part of the screen the program draws on, from UseTerminalDisplay.
int g_area_width = 0;
int g_area_height = 0;
static_assert(std::atomic<bool>::is_always_lock_free);

// Everything, waiting when the terminal cannot take more at once; when the
// terminal is gone there is nothing more to show.
void WriteAll(std::string_view bytes) {
  platform::WriteAll(STDOUT_FILENO, bytes.data(), bytes.size());
}

// How long the restoring bytes may wait for a terminal that takes no output
// (stalled, its reader stopped): a few tries, then they are dropped, so that
// a signal always ends the run.
constexpr int kBoundedTries = 5;

// Writes without ever blocking for long. Async-signal-safe. The output is
// made non-blocking only meanwhile, with every signal held off, since its
// flags are shared with the shell.
void WriteBounded(const char* bytes, std::size_t left) {
  sigset_t all{};
  sigset_t previous{};
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &previous);
  const int flags = ::fcntl(STDOUT_FILENO, F_GETFL);
  const bool made_non_blocking = flags >= 0 && (flags & O_NONBLOCK) == 0 &&
                                 ::fcntl(STDOUT_FILENO, F_SETFL, flags | O_NONBLOCK) == 0;
  platform::WriteAll(STDOUT_FILENO, bytes, left, kBoundedTries);
  if (made_non_blocking) ::fcntl(STDOUT_FILENO, F_SETFL, flags);
  sigprocmask(SIG_SETMASK, &previous, nullptr);
}

// A frame's bytes, written through `fd` (standard output's terminal opened
// anew, non-blocking, so that no write waits with the signals held), each
// write with every signal held: a give-back comes only between two writes,
// after which nothing more of the frame goes out. False when a give-back
// came first.
bool WriteFrame(int fd, std::string_view bytes, unsigned generation) {
  sigset_t all{};
  sigset_t previous{};
  sigfillset(&all);
  while (!bytes.empty()) {
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    if (g_given_back.load() != generation) {
      pthread_sigmask(SIG_SETMASK, &previous, nullptr);
      return false;
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    const int error = errno;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && error == EAGAIN) {
      // Waits with the signals let through: one that comes now is handled
      // between two writes.
      pollfd ready{.fd = fd, .events = POLLOUT, .revents = 0};
      (void)::poll(&ready, 1, -1);
      continue;
    }
    if (written < 0 && error == EINTR) continue;
    return true;  // the terminal is gone: nothing more to show
  }
  return true;
}

// Standard output's terminal, opened again non-blocking: its flags are this
// program's own, not shared with the shell. -1 where it cannot be opened.
int OpenFrameOutput() {
  return ::open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
}

class TerminalDisplay final : public graphics::Presenter {
 public:
  TerminalDisplay(terminal::ColourMode mode, int area_width, int area_height, Drawing drawing)
      : picture_(mode, area_width, area_height),
        image_(drawing.graphics, NewImageId()),
        drawing_(drawing),
        frame_output_(OpenFrameOutput()) {}
  TerminalDisplay(const TerminalDisplay&) = delete;
  TerminalDisplay& operator=(const TerminalDisplay&) = delete;
  // Graphics started again or reset: the cursor below this picture.
  ~TerminalDisplay() override {
    if (Shown() && g_picture_shown.load()) WriteAll(LeaveBytes());
    g_picture_shown.store(false);
    g_terminal_open.store(false);
    if (frame_output_ >= 0) ::close(frame_output_);
  }

  void Present(const Framebuffer& framebuffer, const Palette& palette, bool changed) override {
    const Clock::time_point start = Clock::now();
    const bool resized = g_resized.exchange(false);
    // Given back by RestoreTerminalDisplay (a stop, a suspension): whatever
    // is drawn next starts a new picture below the cursor.
    if (Shown() && !g_picture_shown.load()) {
      picture_.Forget();
      image_.Forget();
      given_back_ = true;
    }
    // Back in the foreground after a suspension (the notice comes with the
    // continue signal): the picture again below what the shell wrote.
    if (given_back_ && resized) {
      given_back_ = false;
      changed = true;
    }
    const bool new_grid = QuerySize(resized);
    // As an image where the terminal draws them and the screen fits at a
    // whole scale; otherwise in half blocks.
    const terminal::PixelSize limit = drawing_.graphics == terminal::Graphics::kSixel
                                          ? drawing_.graphics_limit
                                          : terminal::PixelSize{};
    const int scale = drawing_.graphics == terminal::Graphics::kBlocks
                          ? 0
                          : terminal::FitScale(framebuffer.width(), framebuffer.height(),
                                               size_.columns, size_.rows, cell_, limit);
    std::string bytes;
    const bool as_image = scale > 0;
    if (as_image != as_image_) {
      bytes += Current().Erase();
      as_image_ = as_image;
      changed = true;
    } else if (as_image && new_grid && image_.shown()) {
      // The terminal moved the image with the text (a resize keeps the
      // cursor on the row below it, not the place saved): drawn afresh from
      // there, in full.
      bytes += terminal::kSaveCursor;
      bytes += image_.Erase();
      changed = true;
    }
    if (as_image) {
      bytes += image_.Frame(framebuffer, palette, scale, cell_.height, changed);
    } else {
      bytes += picture_.Frame(framebuffer, palette, size_.columns, size_.rows, changed);
    }
    if (bytes.empty()) return;
    // Text still buffered on standard output belongs above the picture.
    std::fflush(stdout);
    // Known before the bytes go out, so a signal arriving meanwhile still
    // puts the cursor below the picture, and closes an image's string.
    const unsigned generation = g_given_back.load();
    g_image_shown.store(as_image_);
    g_picture_shown.store(Shown());
    if (frame_output_ >= 0) {
      g_string_open.store(as_image_);
      const bool whole = WriteFrame(frame_output_, bytes, generation);
      g_string_open.store(false);
      // Given back halfway: the next frame after the terminal is taken again
      // draws the picture anew, whole.
      if (!whole) {
        picture_.Forget();
        image_.Forget();
        given_back_ = true;
      }
    } else {
      WriteAll(bytes);
    }
    last_cost_ = Clock::now() - start;
  }

  // At most 30 frames a second, and while drawing goes on no more than a
  // fifth of the time spent on frames (a slow link, a slow build).
  std::chrono::steady_clock::duration FrameInterval() const override {
    return std::max<Clock::duration>(std::chrono::milliseconds(1000) / 30, 4 * last_cost_);
  }

  void PrepareConsoleText() override {
    given_back_ = false;
    g_picture_shown.store(false);
    std::fflush(stdout);
    WriteAll(LeaveBytes());
  }

 private:
  // The picture the frames go to now.
  terminal::ShownPicture& Current() {
    return as_image_ ? static_cast<terminal::ShownPicture&>(image_) : picture_;
  }
  bool Shown() { return Current().shown(); }
  std::string LeaveBytes() { return Current().Leave(); }

  // The size is asked for at once after a SIGWINCH notice, otherwise every
  // quarter second, so a resize shows even when nobody passes the notice on.
  // True when the number of columns or rows changed.
  bool QuerySize(bool resized) {
    const Clock::time_point now = Clock::now();
    if (!resized && now - last_query_ < std::chrono::milliseconds(250)) return false;
    last_query_ = now;
    const TerminalSize size = SizeOfOutput();
    if (size.columns <= 0 || size.rows <= 0) return false;
    const bool new_grid = size.columns != size_.columns || size.rows != size_.rows;
    size_ = size;
    // A terminal that gives no pixels here told its cell size when asked.
    cell_ = CellOf(size_);
    if (!cell_.known()) cell_ = drawing_.cell;
    return new_grid;
  }

  terminal::Picture picture_;
  terminal::ImagePicture image_;
  Drawing drawing_;
  bool as_image_ = false;
  TerminalSize size_{80, 24, 0, 0};
  terminal::PixelSize cell_;
  int frame_output_;
  Clock::time_point last_query_{};
  bool given_back_ = false;
  Clock::duration last_cost_{};
};

// True when standard output is a terminal that understands colour escapes.
bool TerminalAvailable() {
  if (::isatty(STDOUT_FILENO) != 1) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

// The presenter that draws on standard output; nothing when it is no terminal.
std::unique_ptr<graphics::Presenter> OpenTerminal(int /*width*/, int /*height*/) {
  if (!TerminalAvailable()) return nullptr;
  const terminal::ColourMode mode =
      terminal::ColourModeFor(std::getenv("COLORTERM"), std::getenv("TERM"));
  static const bool restore_at_exit = std::atexit(RestoreTerminalDisplay) == 0;
  (void)restore_at_exit;
  const Drawing drawing = FindDrawing();
  g_resized.store(true);
  g_terminal_open.store(true);
  return std::make_unique<TerminalDisplay>(mode, g_area_width, g_area_height, drawing);
}

}  // namespace
}  // namespace platform::terminal

namespace platform {

void UseTerminalDisplay(int area_width, int area_height) {
  terminal::g_area_width = area_width;
  terminal::g_area_height = area_height;
  exit_guard::AddGiveBack(RestoreTerminalDisplay);
  // Whatever the shell wrote while the run was stopped is to be drawn over.
  exit_guard::AddTakeAgain(NoteTerminalResized);
  exit_guard::AddOnResize(NoteTerminalResized);
  // Said once, at the start: the setting is read again when the display opens.
  (void)terminal::GraphicsSettingOfEnvironment(true);
  graphics::AddDisplay(
      {.available = terminal::TerminalAvailable, .open = terminal::OpenTerminal, .close = nullptr});
}

void RestoreTerminalDisplay() {
  if (!terminal::g_terminal_open.load()) return;
  const int saved_errno = errno;
  // The cursor to the line below the picture (its saved place is the start
  // of the half-block picture's last row, or of the row below the image),
  // colours reset, cursor shown.
  static constexpr char kBelowPicture[] =
      "\x1b"
      "8"
      "\x1b[0m\r\n\x1b[?25h";
  static constexpr char kBelowImage[] =
      "\x1b"
      "8"
      "\x1b[0m\r\x1b[?25h";
  static constexpr char kReset[] = "\x1b[0m\x1b[?25h";
  // A string left open by a frame cut short would take what follows as
  // image data: ST ends it (and is nothing outside one).
  static constexpr char kEndString[] = "\x1b\\";
  if (terminal::g_string_open.exchange(false)) {
    terminal::WriteBounded(kEndString, sizeof kEndString - 1);
  }
  terminal::g_given_back.fetch_add(1);
  const bool shown = terminal::g_picture_shown.exchange(false);
  if (shown && terminal::g_image_shown.load()) {
    terminal::WriteBounded(kBelowImage, sizeof kBelowImage - 1);
  } else if (shown) {
    terminal::WriteBounded(kBelowPicture, sizeof kBelowPicture - 1);
  } else {
    terminal::WriteBounded(kReset, sizeof kReset - 1);
  }
  errno = saved_errno;
}

void NoteTerminalResized() {
  terminal::g_resized.store(true);
}

}  // namespace platform
