#include "app/run.h"

#include "aperture/edit_aperture.h"
#include "app/screen.h"
#include "app/step_address.h"
#include "app/texts.h"
#include "diffraction/compute_field.h"
#include "diffraction/show_pattern.h"
#include "platform/console.h"
#include "platform/display.h"
#include "platform/graphics.h"
#include "platform/keyboard.h"
#include "platform/run_guard.h"
#include "platform/stop.h"

namespace app {

namespace {

constexpr std::uint8_t kEndKey = 'k';

// The value is kept as read; a rejected token stops the run at this read.
void ReadNumber(platform::Real6& value, platform::StepAddress where) {
  if (!platform::ReadReal(value)) {
    throw platform::RunError(platform::RunErrorCode::kInvalidNumber, where);
  }
}

}  // namespace

void Run::ReadParameters() {
  platform::WriteLine(text::kPromptWavelength);
  ReadNumber(state_.Wavelength, step::kReadWavelength);
  platform::WriteLine(text::kPromptScreenDistance);
  ReadNumber(state_.ScreenDistance, step::kReadScreenDistance);
}

void Run::StartGraphics() {
  platform::DetectGraph(state_.GraphDriver, state_.GraphMode);
  // A failure is not examined here: it shows at the first drawing call.
  platform::InitGraph(state_.GraphDriver, state_.GraphMode, driver_path_);
  state_.OpenCellCount = 0;
  DrawFrameAndLabels();
}

void Run::EditAperture() {
  aperture::EditAperture(state_);
}

void Run::ComputeField() {
  diffraction::ComputeField(state_);
}

void Run::ShowPattern() {
  diffraction::ShowPattern(state_);
}

void Run::WaitForEnd() {
  DrawEndLabel();
  do {
    while (!platform::KeyPressed()) {
    }
    state_.LastKey = platform::ReadKey();
  } while (state_.LastKey != kEndKey);
}

namespace {

// The report goes below whatever the console showed last, then the status.
int ReportRunError(const platform::RunError& error) {
  // A Ctrl-Break still pending wins over the report: closing the console
  // finds it, writes "^C" and stops with 255.
  platform::CloseConsole();
  platform::WriteConsoleText(platform::FormatRunErrorReport(error));
  return static_cast<int>(error.code());
}

}  // namespace

int RunProgram(std::string_view driver_path) {
  // Taken before the first phase, given back on every way out.
  platform::RunGuard guard;
  // Program-wide and zeroed, as every variable of the run.
  static Run run{driver_path};
  int status = 0;
  try {
    try {
      run.Execute();
      platform::CloseConsole();
    } catch (const platform::RunError& error) {
      status = ReportRunError(error);
    }
  } catch (const platform::ExitStop& stop) {
    status = stop.exit_status();
  }
  // The last frame stays shown after the run, in the window too.
  platform::KeepPictureShown();
  return status;
}

}  // namespace app
