// The graphics library's state and its operations: one screen framebuffer,
// the loaded driver file (palette and font), the drawing settings, and the display
// that shows the screen.
#include "platform/graphics/graphics.h"

#include <algorithm>
#include <memory>
#include <new>
#include <vector>

#include "headless_presenter.h"
#include "platform/console/console.h"
#include "platform/console/display_hooks.h"
#include "platform/framebuffer/driver_file.h"
#include "platform/graphics/display.h"
#include "platform/graphics/presenter.h"
#include "platform/stop/stop.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kGrInvalidMode = -10;
constexpr int kHighestColour = 15;

enum class DisplayKind { kNone, kHeadless, kShown };

struct Detected {
  DisplayKind kind = DisplayKind::kNone;
  Adapter adapter = Adapter::kVga;
  const graphics::DisplayType* shown = nullptr;  // for kShown
};

struct GraphicsState {
  bool initialised = false;
  int result = kGrOk;
  int colour = kHighestColour;
  int fill_colour = kHighestColour;
  Framebuffer screen;
  DriverData driver;
  std::unique_ptr<graphics::Presenter> presenter;
  bool changed = false;
  Clock::time_point last_shown{};
  Clock::time_point drawing_since{};  // the first change after the last frame
  // Set by UseHeadlessDisplay: detection then finds this adapter and no display.
  bool headless = false;
  Adapter headless_adapter = Adapter::kVga;
};

GraphicsState* NewState() {
  // The console and the keyboard show the screen through these.
  SetDisplayHooks(
      {.present_framebuffer = PresentFramebuffer, .prepare_console_text = PrepareConsoleText});
  return new GraphicsState;
}

// Never destroyed: the display stays up until the process is gone, whatever
// order the other statics end in.
GraphicsState& State() {
  static GraphicsState* const state = NewState();
  return *state;
}

// The displays that show something, in the order they were added; they
// outlive every reset of the graphics.
std::vector<graphics::DisplayType>& Displays() {
  static std::vector<graphics::DisplayType>* const displays =
      new std::vector<graphics::DisplayType>;
  return *displays;
}

Detected Detect() {
  GraphicsState& g = State();
  if (g.headless) return {DisplayKind::kHeadless, g.headless_adapter};
  for (const graphics::DisplayType& display : Displays()) {
    if (display.available()) return {DisplayKind::kShown, Adapter::kVga, &display};
  }
  return {};
}

[[noreturn]] void StopNotInitialised() {
  WriteLine("BGI Error: Graphics not initialized (use InitGraph)");
  throw ExitStop(kExitGraphicsNotInitialised);
}

GraphicsState& Initialised() {
  GraphicsState& g = State();
  if (!g.initialised) StopNotInitialised();
  return g;
}

void ShowScreen(GraphicsState& g, Clock::time_point now) {
  if (!g.presenter) return;
  const bool changed = g.changed;
  g.changed = false;
  g.last_shown = now;
  g.presenter->Present(g.screen, g.driver.palette, changed);
}

// The screen is drawn on. The first change after a frame starts the time
// to the next one.
void MarkChanged(GraphicsState& g) {
  if (!g.changed && g.presenter && g.presenter->ShowsFrames()) g.drawing_since = Clock::now();
  g.changed = true;
}

// Every drawing operation ends here. The clock read is cheap enough that ten
// thousand pixels cost well under a millisecond. While drawing goes on a
// frame goes out once per interval of the display, counted from the last
// frame or, after a pause, from the first change since: drawing shorter
// than an interval (a key's cell, a whole field and picture on a fast
// machine) goes out in one frame, when the run next waits for a key,
// instead of a frame at its start that holds up the rest.
void AfterDrawing(GraphicsState& g) {
  MarkChanged(g);
  if (!g.presenter || !g.presenter->ShowsFrames()) return;
  const Clock::time_point now = Clock::now();
  if (now - std::max(g.last_shown, g.drawing_since) < g.presenter->FrameInterval()) return;
  g.presenter->WhileDrawing();
  ShowScreen(g, now);
}

// Screen size of a mode, or 0 when the driver does not have that mode.
int ModeHeight(int driver, int mode) {
  if (driver == kDriverVga) {
    if (mode == 0) return 200;
    if (mode == 1) return 350;
    if (mode == kModeVgaHigh) return kVgaHighHeight;
  }
  if (driver == kDriverEga) {
    if (mode == 0) return 200;
    if (mode == kModeEgaHigh) return 350;
  }
  return 0;
}

void Fail(GraphicsState& g, std::int16_t& driver, int code) {
  g.initialised = false;
  g.result = code;
  driver = static_cast<std::int16_t>(code);
}

std::unique_ptr<graphics::Presenter> OpenPresenter(const Detected& found, int width, int height) {
  switch (found.kind) {
    case DisplayKind::kHeadless:
      return graphics::OpenHeadlessPresenter();
    case DisplayKind::kShown:
      return found.shown->open(width, height);
    case DisplayKind::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

void DetectGraph(std::int16_t& driver, std::int16_t& mode) {
  const Detected found = Detect();
  if (found.kind == DisplayKind::kNone) {
    driver = static_cast<std::int16_t>(kGrNotDetected);
    State().result = kGrNotDetected;
    return;
  }
  if (found.adapter == Adapter::kEga) {
    driver = kDriverEga;
    mode = kModeEgaHigh;
  } else {
    driver = kDriverVga;
    mode = kModeVgaHigh;
  }
}

void InitGraph(std::int16_t& driver, std::int16_t& mode, std::string_view path) {
  GraphicsState& g = State();
  if (driver == kDetect) {
    DetectGraph(driver, mode);
    if (driver < 0) return Fail(g, driver, kGrNotDetected);
  }
  const Detected found = Detect();
  // A VGA can show the EGA's modes; an EGA cannot show the VGA's.
  const bool driver_fits =
      driver == kDriverEga || (driver == kDriverVga && found.adapter == Adapter::kVga);
  if (found.kind == DisplayKind::kNone || !driver_fits) return Fail(g, driver, kGrNotDetected);

  DriverData loaded;
  switch (LoadDriverFile(path, loaded)) {
    case DriverLoad::kNotFound:
      return Fail(g, driver, kGrFileNotFound);
    case DriverLoad::kInvalid:
      return Fail(g, driver, kGrInvalidDriver);
    case DriverLoad::kLoaded:
      break;
  }
  const int height = ModeHeight(driver, mode);
  if (height == 0) {
    // The driver is there but rejects the mode: only the result code says so.
    g.initialised = false;
    g.result = kGrInvalidMode;
    return;
  }
  try {
    // A second start replaces the display of the first.
    g.presenter.reset();
    g.initialised = false;
    g.screen = Framebuffer(kScreenWidth, height);
    g.presenter = OpenPresenter(found, kScreenWidth, height);
  } catch (const std::bad_alloc&) {
    return Fail(g, driver, kGrNoLoadMem);
  }
  if (!g.presenter) return Fail(g, driver, kGrNotDetected);
  g.driver = loaded;
  g.colour = kHighestColour;
  g.fill_colour = kHighestColour;
  g.initialised = true;
  g.result = kGrOk;
  g.changed = true;
  // The cleared screen is the first frame.
  ShowScreen(g, Clock::now());
}

int GraphResult() {
  GraphicsState& g = State();
  const int result = g.result;
  g.result = kGrOk;
  return result;
}

void SetColor(int color) {
  Initialised().colour = PaletteIndex(color);
}

void Rectangle(int x1, int y1, int x2, int y2) {
  GraphicsState& g = Initialised();
  DrawRectOutline(g.screen, x1, y1, x2, y2, g.colour);
  AfterDrawing(g);
}

void Bar(int x1, int y1, int x2, int y2) {
  GraphicsState& g = Initialised();
  FillRect(g.screen, x1, y1, x2, y2, g.fill_colour);
  AfterDrawing(g);
}

void OutTextXY(int x, int y, std::string_view text) {
  GraphicsState& g = Initialised();
  DrawText(g.screen, g.driver.font, x, y, text, g.colour);
  AfterDrawing(g);
}

void PutPixel(int x, int y, int color) {
  GraphicsState& g = Initialised();
  g.screen.Set(x, y, PaletteIndex(color));
  AfterDrawing(g);
}

void PutBlock(int x, int y, int top_left, int bottom_left, int top_right, int bottom_right) {
  GraphicsState& g = Initialised();
  g.screen.Set(x, y, PaletteIndex(top_left));
  g.screen.Set(x, y + 1, PaletteIndex(bottom_left));
  g.screen.Set(x + 1, y, PaletteIndex(top_right));
  g.screen.Set(x + 1, y + 1, PaletteIndex(bottom_right));
  AfterDrawing(g);
}

Framebuffer& DrawDirectly() {
  GraphicsState& g = Initialised();
  // Marked now: a stop between here and FinishDrawingDirectly leaves the
  // pixels set so far to the next frame.
  MarkChanged(g);
  return g.screen;
}

void FinishDrawingDirectly() {
  AfterDrawing(State());
}

void RequireGraphics() {
  Initialised();
}

const Framebuffer& DrawnFramebuffer() {
  return State().screen;
}
const Palette& DriverPalette() {
  return State().driver.palette;
}
const Font& DriverFont() {
  return State().driver.font;
}

void ResetGraphics() {
  GraphicsState& g = State();
  g.presenter.reset();
  g = GraphicsState{};
  for (const graphics::DisplayType& display : Displays()) {
    if (display.close != nullptr) display.close();
  }
}

void PresentFramebuffer() {
  ShowScreen(State(), Clock::now());
}

void KeepPictureShown() {
  GraphicsState& g = State();
  if (!g.presenter) return;
  ShowScreen(g, Clock::now());
  g.presenter->KeepShownAfterRun(g.screen, g.driver.palette);
}

void PrepareConsoleText() {
  GraphicsState& g = State();
  if (!g.presenter) return;
  // The text goes below the picture, and the picture is current when it does.
  ShowScreen(g, Clock::now());
  g.presenter->PrepareConsoleText();
}

void UseHeadlessDisplay(Adapter adapter) {
  GraphicsState& g = State();
  g.headless = true;
  g.headless_adapter = adapter;
}

namespace graphics {

void AddDisplay(const DisplayType& display) {
  for (const DisplayType& added : Displays()) {
    if (added.available == display.available) return;
  }
  Displays().push_back(display);
}

}  // namespace graphics

}  // namespace platform
