#include "window.h"

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/key_source.h"
#include "platform/png.h"
#include "platform/stop.h"
#include "platform/window_display.h"
#include "window_keys.h"

namespace platform::graphics {
namespace {

constexpr const char* kTitle = "diffraction";
constexpr int kFallbackRefreshHz = 60;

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

// diffraction-20261222-153012.png in the current directory; a second one
// within the same second gets -2, -3, ... before the extension.
std::string ScreenshotName() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const std::string base = std::string("diffraction-") + stamp;
  std::string name = base + ".png";
  for (int n = 2; ::access(name.c_str(), F_OK) == 0 && n < 1000; ++n) {
    name = base + "-" + std::to_string(n) + ".png";
  }
  return name;
}

// SDL's drivers that draw into memory only, with no keyboard.
bool ShowsAnything(const char* video_driver) {
  return video_driver == nullptr ||
         (std::strcmp(video_driver, "offscreen") != 0 && std::strcmp(video_driver, "dummy") != 0);
}

class Window final : public Presenter, public KeySource {
 public:
  Window(SDL_Window* window, SDL_Renderer* renderer, SDL_Texture* texture, int width, int height)
      : window_(window),
        renderer_(renderer),
        texture_(texture),
        width_(width),
        height_(height),
        frame_interval_(std::chrono::nanoseconds(1'000'000'000) / RefreshRate(window)) {
    no_keyboard_ = !ShowsAnything(SDL_GetCurrentVideoDriver());
    AttachKeySource(*this);
  }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  ~Window() override {
    DetachKeySource(*this);
    SDL_DestroyTexture(texture_);
    SDL_DestroyRenderer(renderer_);
    SDL_DestroyWindow(window_);
  }

  void Present(const Framebuffer& screen, const Palette& palette, bool changed) override {
    const auto start = std::chrono::steady_clock::now();
    if (changed || palette != shown_palette_) Upload(screen, palette);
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
    last_cost_ = std::chrono::steady_clock::now() - start;
  }

  void WhileDrawing() override {
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1) Handle(event);
  }

  // Once per display refresh at most, and while drawing goes on no more than
  // a fifth of the time spent on frames.
  std::chrono::steady_clock::duration FrameInterval() const override {
    return std::max<std::chrono::steady_clock::duration>(frame_interval_, 4 * last_cost_);
  }

  void Pump(int timeout_ms) override {
    SDL_Event event;
    if (SDL_WaitEventTimeout(&event, timeout_ms < 0 ? 0 : timeout_ms) == 1) {
      Handle(event);
      while (SDL_PollEvent(&event) == 1) Handle(event);
    }
    // A resize or an uncovered window wants the picture again.
    if (needs_redraw_) PresentScreen();
  }

  bool Exhausted() const override { return no_keyboard_; }

 private:
  static int RefreshRate(SDL_Window* window) {
    SDL_DisplayMode mode{};
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0) {
      return mode.refresh_rate;
    }
    return kFallbackRefreshHz;
  }

  void Upload(const Framebuffer& screen, const Palette& palette) {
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
      const std::uint8_t* in = screen.Row(y);
      for (int x = 0; x < width_; ++x) out[x] = argb[in[x] & 0x0Fu];
    }
    SDL_UnlockTexture(texture_);
  }

  void Handle(const SDL_Event& event) {
    switch (event.type) {
      case SDL_QUIT:
        // The close button: the run ends as by the operating system's Ctrl-C.
        throw ExitStop(kExitBreak);
      case SDL_WINDOWEVENT:
        needs_redraw_ = true;
        return;
      case SDL_KEYDOWN:
      case SDL_KEYUP:
        if (event.key.keysym.scancode == SDL_SCANCODE_PRINTSCREEN) {
          // Not a key for the program: it saves the screen instead.
          if (event.type == SDL_KEYDOWN && event.key.repeat == 0) SaveScreenshot();
          return;
        }
        break;
      default:
        break;
    }
    TranslateWindowEvent(event);
  }

  static void SaveScreenshot() { (void)WritePng(Screen(), ScreenPalette(), ScreenshotName(), 1); }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  SDL_Texture* texture_;
  int width_;
  int height_;
  std::chrono::steady_clock::duration frame_interval_;
  bool no_keyboard_ = false;
  bool needs_redraw_ = true;
  Palette shown_palette_{};
  std::chrono::steady_clock::duration last_cost_{};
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
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  if (!explicitly && !ShowsAnything(SDL_GetCurrentVideoDriver())) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

void CloseWindowSystem() {
  if (SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::unique_ptr<Presenter> OpenWindow(int width, int height) {
  if (!WindowSystemAvailable()) return nullptr;
  SDL_Rect desktop{0, 0, width, height};
  if (SDL_GetDisplayUsableBounds(0, &desktop) != 0) desktop = SDL_Rect{0, 0, width, height};
  const int scale = FittingScale(width, height, desktop.w, desktop.h);
  SDL_Window* window =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale,
                       height * scale, SDL_WINDOW_RESIZABLE | SDL_WINDOW_SHOWN);
  if (window == nullptr) return nullptr;
  SDL_SetWindowMinimumSize(window, width / 4, height / 4);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  if (renderer == nullptr) renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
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
  return std::make_unique<Window>(window, renderer, texture, width, height);
}

}  // namespace platform::graphics

namespace platform {

void UseWindowDisplay() {
  graphics::AddDisplay({.available = graphics::WindowSystemAvailable,
                        .open = graphics::OpenWindow,
                        .close = graphics::CloseWindowSystem});
}

}  // namespace platform
