// The whole program around the run: the guard, the displays, the end of the
// run and every stop.
#include "program.h"

#include <strings.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "app/frame_and_labels.h"
#include "app/run.h"
#include "field/compute_field.h"
#include "platform/exit_guard/exit_guard.h"
#include "platform/graphics/display.h"
#include "platform/terminal/terminal_display.h"
#include "platform/terminal/terminal_session.h"
#include "platform/window/window_display.h"

namespace app {
namespace {

enum class DisplaySetting { kAuto, kTerminal, kWindow };

// DIFFRACTION_DISPLAY in any case; a value it cannot be is said in one line
// on standard error, and is auto.
DisplaySetting ReadDisplaySetting() {
  const char* value = std::getenv("DIFFRACTION_DISPLAY");
  if (value == nullptr || *value == '\0' || strcasecmp(value, "auto") == 0) {
    return DisplaySetting::kAuto;
  }
  if (strcasecmp(value, "terminal") == 0) return DisplaySetting::kTerminal;
  if (strcasecmp(value, "window") == 0) return DisplaySetting::kWindow;
  std::fprintf(
      stderr, "diffraction: DIFFRACTION_DISPLAY=%s is not auto, terminal or window; auto is used\n",
      value);
  return DisplaySetting::kAuto;
}

}  // namespace

int RunProgram(std::string_view driver_path) {
  // Taken before the first phase, given back on every way out: the
  // signals, then the terminal's keys.
  platform::exit_guard::Guard guard;
  platform::TerminalSession terminal;
  // A window where one can be opened; otherwise the terminal on standard
  // output. DIFFRACTION_DISPLAY=terminal or =window keeps to the one named.
  const DisplaySetting only = ReadDisplaySetting();
  if (only != DisplaySetting::kTerminal) platform::UseWindowDisplay();
  if (only != DisplaySetting::kWindow) platform::UseTerminalDisplay(kDrawnWidth, kDrawnHeight);
  // The wave sum's threads start while the user types: they are up when
  // the last cell is decided.
  field::StartFieldWorkers();
  // The run sums one field: no thread waits idle while the picture is
  // looked at, nor has to be stopped at the end.
  field::EndWorkersWithNextField();
  // Program-wide and zeroed, as every variable of the run.
  static Run run{driver_path};
  const int status = ExecuteToExitStatus(run);
  // The last frame stays shown after the run, in the window too.
  platform::KeepPictureShown();
  return status;
}

}  // namespace app
