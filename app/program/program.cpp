// The whole program around the run: the guard, the displays, the end of the
// run and every stop.
#include "program.h"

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

int RunProgram(std::string_view driver_path) {
  // Taken before the first phase, given back on every way out: the
  // signals, then the terminal's keys.
  platform::exit_guard::Guard guard;
  platform::TerminalSession terminal;
  // A window where one can be opened; otherwise the terminal on standard
  // output. DIFFRACTION_DISPLAY=terminal or =window keeps to the one named.
  const char* setting = std::getenv("DIFFRACTION_DISPLAY");
  const std::string_view only = setting != nullptr ? setting : "";
  if (only != "terminal") platform::UseWindowDisplay();
  if (only != "window") platform::UseTerminalDisplay(kDrawnWidth, kDrawnHeight);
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
