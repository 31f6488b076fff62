#include "window.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <fcntl.h>
#include <unistd.h>
#ifdef DIFFRACTION_HAVE_X11
#include <X11/Xlib.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/key_source.h"
#include "platform/exit_guard/give_back.h"
#include "platform/framebuffer/png.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "platform/window/window_display.h"
#include "screenshot.h"
#include "window_keys.h"

namespace platform::window {
namespace {

constexpr const char* kTitle = "diffraction";
constexpr int kFallbackRefreshHz = 60;
// How long the title tells where a screenshot went.
constexpr auto kNoticeTime = std::chrono::seconds(4);

using Clock = std::chrono::steady_clock;

// The whole-number factor for a screen of width x height inside the given
// area; 1 when even that does not fit.
int FittingScale(int width, int height, int area_width, int area_height) {
  const int scale = std::min(area_width / width, area_height / height);
  return scale < 1 ? 1 : scale;
}

// Where the screen lands in an output of the given size: the largest whole
// factor that fits, centred, with black borders around; below factor 1
// (a window made smaller than the screen) the largest size of the same shape.
SDL_Rect ScreenPlace(int width, int height, int output_width, int output_height) {
  SDL_Rect place{0, 0, width, height};
  const int scale = std::min(output_width / width, output_height / height);
  if (scale >= 1) {
    place.w = width * scale;
    place.h = height * scale;
  } else if (static_cast<long long>(output_width) * height <=
             static_cast<long long>(output_height) * width) {
    place.w = output_width;
    place.h = static_cast<int>(static_cast<long long>(output_width) * height / width);
  } else {
    place.h = output_height;
    place.w = static_cast<int>(static_cast<long long>(output_height) * width / height);
  }
  place.x = (output_width - place.w) / 2;
  place.y = (output_height - place.h) / 2;
  return place;
}

// SDL's drivers that draw into memory only, with no keyboard.
bool ShowsAnything(const char* video_driver) {
  return video_driver == nullptr ||
         (std::strcmp(video_driver, "offscreen") != 0 && std::strcmp(video_driver, "dummy") != 0);
}

// "/home/me/pictures/" for the current directory; "" when it is not known
// (removed while the run went on).
std::string CurrentDirectory() {
  std::vector<char> path(4096);
  if (::getcwd(path.data(), path.size()) == nullptr) return "";
  std::string directory(path.data());
  if (directory.empty() || directory.back() != '/') directory += '/';
  return directory;
}

// What the title says after PrtScr: where the picture went, or why it could
// not go there.
std::string ScreenshotNotice(const std::string& directory, const std::string& name, int error) {
  if (error == 0) return std::string(kTitle) + ": picture saved as " + directory + name;
  return std::string(kTitle) + ": picture not saved as " + directory + name + " (" +
         std::strerror(error) + ")";
}

// A desktop window showing a screen of palette indices, scaled by the
// largest whole factor that fits, with black borders around. Its title can
// carry a notice for a few seconds.
class ScreenWindow {
 public:
  ScreenWindow(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, int width,
               int height)
      : window_(window), renderer_(renderer), texture_(texture), width_(width), height_(height) {}
  ScreenWindow(const ScreenWindow&) = delete;
  ScreenWindow& operator=(const ScreenWindow&) = delete;

  SDL_Window* sdl_window() const { return window_; }
  ~ScreenWindow() {
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }

  // At `place`, or centred on the desktop at the largest whole factor that
  // fits when there is none. Nothing when the window cannot be made.
  static std::unique_ptr<ScreenWindow> Open(int width, int height, const WindowPlace* place) {
    WindowPlace where{SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height};
    if (place != nullptr) {
      where = *place;
    } else {
      SDL_Rect desktop{0, 0, width, height};
      if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) desktop = SDL_Rect{0, 0, width, height};
      const int scale = FittingScale(width, height, desktop.w, desktop.h);
      where.width = width * scale;
      where.height = height * scale;
    }
    SDL_Window* window = SDL_CreateWindow(kTitle, where.x, where.y, where.width, where.height,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
    if (window == nullptr) return nullptr;
    SDL_SetWindowMinimumSize(window, width / 4, height / 4);
    // SDL's software renderer: a 640 by 480 picture scaled by whole factors
    // needs no GPU, and without GL the window costs a few megabytes and no
    // threads, and the display going away meets no driver of GL in the
    // middle of its work. The window's own surface is asked for without GL
    // as well.
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    if (renderer == nullptr) {
      SDL_DestroyWindow(window);
      return nullptr;
    }
    SDL_Texture* texture = SDL_CreateTexture(renderer, SDL_PIXELFORMAT_ARGB8888,
                                             SDL_TEXTUREACCESS_STREAMING, width, height);
    if (texture == nullptr) {
      SDL_DestroyRenderer(renderer);
      SDL_DestroyWindow(window);
      return nullptr;
    }
    SDL_SetTextureScaleMode(texture, SDL_ScaleModeNearest);
    return std::make_unique<ScreenWindow>(window, renderer, texture, width, height);
  }

  // Shows the screen when it changed, its palette changed or the window
  // wants a redraw.
  void Show(const Framebuffer& framebuffer, const Palette& palette, bool changed) {
    if (changed || palette != shown_palette_) Upload(framebuffer, palette);
    if (!changed && !needs_redraw_ && palette == shown_palette_) return;
    needs_redraw_ = false;
    shown_palette_ = palette;
    int output_width = 0;
    int output_height = 0;
    if (SDL_GetRendererOutputSize(renderer_, &output_width, &output_height) != 0) return;
    const SDL_Rect place = ScreenPlace(width_, height_, output_width, output_height);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    SDL_RenderCopy(renderer_, texture_, nullptr, &place);
    SDL_RenderPresent(renderer_);
  }

  // A resize or an uncovered window wants the picture again.
  void NeedRedraw() { needs_redraw_ = true; }
  bool NeedsRedraw() const { return needs_redraw_; }

  // Saves the screen as diffraction-YYYYMMDD-HHMMSS.png in the current
  // directory, and says in the title for a few seconds where it went or
  // that it could not be saved.
  void SaveScreenshot(const Framebuffer& framebuffer, const Palette& palette) {
    std::string name;
    const int error = SaveScreenshotFile("", framebuffer, palette, name);
    SDL_SetWindowTitle(window_, ScreenshotNotice(CurrentDirectory(), name, error).c_str());
    notice_until_ = Clock::now() + kNoticeTime;
  }

  // The plain title again once the notice has been shown long enough.
  void EndNoticeWhenDue() {
    if (!notice_until_ || Clock::now() < *notice_until_) return;
    notice_until_.reset();
    SDL_SetWindowTitle(window_, kTitle);
  }

  // Milliseconds until the notice is due to go (at least 1), or -1 for none.
  int MillisecondsToNoticeEnd() const {
    if (!notice_until_) return -1;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(*notice_until_ - Clock::now());
    return left.count() < 1 ? 1 : static_cast<int>(left.count());
  }

  WindowPlace Place() const {
    WindowPlace place;
    SDL_GetWindowPosition(window_, &place.x, &place.y);
    SDL_GetWindowSize(window_, &place.width, &place.height);
    return place;
  }

  int RefreshRate() const {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window_);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
      return mode.refresh_rate;
    }
    return kFallbackRefreshHz;
  }

 private:
  void Upload(const Framebuffer& framebuffer, const Palette& palette) {
    std::uint32_t argb[kPaletteSize];
    for (std::size_t i = 0; i < palette.size(); ++i) {
      argb[i] = 0xFF000000u | static_cast<std::uint32_t>(palette[i].r) << 16 |
                static_cast<std::uint32_t>(palette[i].g) << 8 | palette[i].b;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_, nullptr, &pixels, &pitch) != 0) return;
    for (int y = 0; y < height_; ++y) {
      auto* out = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      const std::uint8_t* in = framebuffer.Row(y);
      for (int x = 0; x < width_; ++x) out[x] = argb[in[x] & 0x0Fu];
    }
    SDL_UnlockTexture(texture_);
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  int width_;
  int height_;
  bool needs_redraw_ = true;
  Palette shown_palette_{};
  std::optional<Clock::time_point> notice_until_;
};

// The descriptor the window's events arrive on: the X server's connection;
// -1 on other window systems.
int EventDescriptor(SDL_Window* window) {
#ifdef DIFFRACTION_HAVE_X11
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11) {
    return ConnectionNumber(info.info.x11.display);
  }
#else
  (void)window;
#endif
  return -1;
}

bool IsPrintScreen(const SDL_Event& event) {
  return (event.type == SDL_KEYDOWN || event.type == SDL_KEYUP) &&
         event.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN;
}

// The run's window: the graphics library's display and a key source.
class Window final : public graphics::Presenter, public KeySource {
 public:
  explicit Window(std::unique_ptr<ScreenWindow> window)
      : window_(std::move(window)),
        frame_interval_(std::chrono::nanoseconds(1'000'000'000) / window_->RefreshRate()) {
    no_keyboard_ = !ShowsAnything(SDL_GetCurrentVideoDriver());
    event_descriptor_ = EventDescriptor(window_->sdl_window());
    AttachKeySource(*this);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  ~Window() override { DetachKeySource(*this); }

  void Present(const Framebuffer& framebuffer, const Palette& palette, bool changed) override {
    const auto start = Clock::now();
    window_->Show(framebuffer, palette, changed);
    last_cost_ = Clock::now() - start;
  }

  void WhileDrawing() override {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) Handle(event);
    window_->EndNoticeWhenDue();
  }

  // Once per display refresh at most, and while drawing goes on no more than
  // a fifth of the time spent on frames.
  Clock::duration FrameInterval() const override {
    return std::max<Clock::duration>(frame_interval_, 4 * last_cost_);
  }

  void KeepShownAfterRun(const Framebuffer& framebuffer, const Palette& palette) override {
    // Closed by the user, or a display nobody sees: nothing to keep.
    if (closed_ || no_keyboard_) return;
    const std::string problem = HandToKeeper(KeptPicture{framebuffer, palette, window_->Place()});
    if (!problem.empty()) {
      const std::string line = "diffraction: the picture could not be kept: " + problem + "\n";
      (void)!::write(STDERR_FILENO, line.data(), line.size());
    }
  }

  void Pump(int timeout_ms) override {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms < 0 ? 0 : timeout_ms) == 1) {
      Handle(event);
      while (SDL_PollEvent(&event) == 1) Handle(event);
    }
    window_->EndNoticeWhenDue();
    if (window_->NeedsRedraw()) PresentFramebuffer();
  }

  bool Exhausted() const override { return no_keyboard_; }

  // The X server's connection, where the window's events arrive: Pump(0)
  // reads all that came (SDL drains its Xlib queue), so a wait on it misses
  // nothing.
  int WaitDescriptor() const override { return event_descriptor_; }

 private:
  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        // The close button: the run ends as by the operating system's Ctrl-C.
        closed_ = true;
        throw ExitStop(kExitBreak);
      case SDL_WINDOWEVENT:
        window_->NeedRedraw();
        return;
      default:
        break;
    }
    if (IsPrintScreen(event)) {
      // Not a key for the program: it saves the screen instead.
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        window_->SaveScreenshot(DrawnFramebuffer(), DriverPalette());
      }
      return;
    }
    TranslateWindowEvent(event);
  }

  std::unique_ptr<ScreenWindow> window_;
  Clock::duration frame_interval_;
  bool no_keyboard_ = false;
  bool closed_ = false;
  int event_descriptor_ = -1;
  Clock::duration last_cost_{};
};

#ifdef DIFFRACTION_HAVE_X11
// The X server went away (closed, killed, crashed). No window is left to
// unwind for, and Xlib would end the process with its own message and
// status 1: the run ends as when its window is closed, the terminal given
// back, nothing written, status 255. A kept picture just ends.
int OnDisplayLost(Display*) {
  exit_guard::CutShort();
  ::_exit(kExitBreak);
}
#endif

// Standard error leads nowhere for the length of a scope, and back to where
// it led after (closed again if it was closed).
class StandardErrorSilenced {
 public:
  StandardErrorSilenced() : saved_(::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3)) {
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (nowhere < 0) return;
    // Where standard error was closed, the null device lands on it itself.
    if (nowhere != STDERR_FILENO) {
      ::dup2(nowhere, STDERR_FILENO);
      ::close(nowhere);
    }
    silenced_ = true;
  }
  ~StandardErrorSilenced() {
    if (!silenced_) return;
    if (saved_ >= 0) {
      ::dup2(saved_, STDERR_FILENO);
      ::close(saved_);
    } else {
      ::close(STDERR_FILENO);
    }
  }
  StandardErrorSilenced(const StandardErrorSilenced&) = delete;
  StandardErrorSilenced& operator=(const StandardErrorSilenced&) = delete;

 private:
  int saved_;
  bool silenced_ = false;
};

}  // namespace

bool WindowSystemAvailable() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
  // SDL falls back to its offscreen driver when nothing else starts, and
  // tries the console's own display (KMS) without a desktop; neither shows
  // the user anything, so they count only when asked for by name. Without a
  // desktop announced, SDL is not even started: its attempts print noise.
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  const bool explicitly = requested != nullptr && *requested != '\0';
#if defined(__unix__) && !defined(__APPLE__)
  if (!explicitly && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    return false;
  }
#endif
  // The console owns Ctrl-C and the other signals; SDL must not take them.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  int started = 0;
  {
    // What the desktop libraries print while SDL tries its drivers (a
    // display that is not there, no XDG_RUNTIME_DIR for Wayland) is for no
    // one: a failed probe just means the terminal shows the picture.
    const StandardErrorSilenced silenced;
    started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  }
  if (started != 0) return false;
  if (!explicitly && !ShowsAnything(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
#ifdef DIFFRACTION_HAVE_X11
  if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) XSetIOErrorHandler(OnDisplayLost);
#endif
  return true;
}

void CloseWindowSystem() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<graphics::Presenter> OpenWindow(int width, int height) {
  if (!WindowSystemAvailable()) return nullptr;
  std::unique_ptr<ScreenWindow> window = ScreenWindow::Open(width, height, nullptr);
  if (!window) return nullptr;
  return std::make_unique<Window>(std::move(window));
}

int ShowUntilClosed(const KeptPicture& picture, int shown_fd) {
  if (!WindowSystemAvailable()) return 1;
  const std::unique_ptr<ScreenWindow> window =
      ScreenWindow::Open(picture.screen.width(), picture.screen.height(), &picture.place);
  if (!window) return 1;
  window->Show(picture.screen, picture.palette, true);
  SDL_PumpEvents();  // the frame sent to the server before the answer
  const char shown = 1;
  (void)::write(shown_fd, &shown, 1);
  ::close(shown_fd);
  while (true) {
    SDL_Event event;
    const int wait = window->MillisecondsToNoticeEnd();
    const int got = wait < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, wait);
    if (got == 1) {
      if (ClosesKeptPicture(event)) break;
      if (event.type == SDL_WINDOWEVENT) window->NeedRedraw();
      if (IsPrintScreen(event) && event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        window->SaveScreenshot(picture.screen, picture.palette);
      }
    }
    window->EndNoticeWhenDue();
    if (window->NeedsRedraw()) window->Show(picture.screen, picture.palette, false);
  }
  return 0;
}

}  // namespace platform::window

namespace platform {

void UseWindowDisplay() {
  graphics::AddDisplay({.available = window::WindowSystemAvailable,
                        .open = window::OpenWindow,
                        .close = window::CloseWindowSystem});
}

}  // namespace platform
