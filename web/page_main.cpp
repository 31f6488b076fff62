// The simulator in a web page: the program's own run, from the prompts to
// "k", and what the page's extras ask of the simulator: the named barriers
// and a barrier file, each as the 400 cell keys that type it.
#include <emscripten.h>

#include <string>
#include <string_view>
#include <variant>

#include "app/run.h"
#include "barriers/barrier_text.h"
#include "barriers/cell_keys.h"
#include "barriers/presets.h"
#include "platform/graphics/display.h"
#include "platform/web/page.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FILE_NAME)
#error \
    "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FILE_NAME name where the page puts the driver file"
#endif

namespace {

using barriers::CellKeys;

}  // namespace

extern "C" {

// The two cell keys: the one that leaves a cell open, then the one that
// makes it opaque.
EMSCRIPTEN_KEEPALIVE const char* diffraction_cell_keys() {
  static constexpr char kKeys[] = {barriers::kOpenCellKey, barriers::kOpaqueCellKey, '\0'};
  return kKeys;
}

// The name of the driver file the page fetches and puts at DriverPath.
EMSCRIPTEN_KEEPALIVE const char* diffraction_driver_file_name() {
  return DIFFRACTION_DRIVER_FILE_NAME;
}

// One line per preset: name, tab, description, tab, its 400 cell keys.
EMSCRIPTEN_KEEPALIVE const char* diffraction_presets() {
  static const std::string listing = [] {
    std::string text;
    for (const barriers::Preset& preset : barriers::Presets()) {
      text.append(preset.name).append("\t").append(preset.description).append("\t");
      text.append(CellKeys(preset.barrier)).append("\n");
    }
    return text;
  }();
  return listing.c_str();
}

// A barrier file's 400 cell keys, or "!" and what is wrong with it, in the
// batch renderer's words. The result lasts until the next call.
EMSCRIPTEN_KEEPALIVE const char* diffraction_barrier_keys(const char* file_name, const char* text) {
  static std::string result;
  const auto parsed = barriers::ParseBarrierText(text);
  if (const auto* error = std::get_if<barriers::BarrierTextError>(&parsed)) {
    result = "!" + barriers::DescribeError(file_name, *error);
  } else {
    result = CellKeys(std::get<state::ApertureGrid>(parsed));
  }
  return result.c_str();
}

}  // extern "C"

namespace {

// The run as the program runs it, in the page's surroundings.
int RunInPage() {
  // Taken before the first phase, given back on every way out.
  platform::PageSession guard;
  platform::UsePageDisplay();
  // Program-wide and zeroed, as every variable of the run.
  static app::Run run{DIFFRACTION_DRIVER_PATH};
  const int status = app::ExecuteToExitStatus(run);
  platform::KeepPictureShown();
  return status;
}

}  // namespace

int main() {
  const int status = RunInPage();
  platform::ReportRunEnded(status);
  return status;
}
