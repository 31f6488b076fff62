#include "app/run.h"

#include "aperture/edit_aperture.h"
#include "app/frame_and_labels.h"
#include "app/pattern_drawing.h"
#include "app/texts.h"
#include "field/compute_field.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/graphics.h"
#include "platform/stop/stop.h"
#include "state/step_address.h"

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
  ReadNumber(state_.Wavelength, state::step::kReadWavelength);
  platform::WriteLine(text::kPromptScreenDistance);
  ReadNumber(state_.ScreenDistance, state::step::kReadScreenDistance);
}

field::FieldSetup FieldSetupOf(const state::ProgramState& state) {
  return {.aperture = state.ApertureMask,
          .wavelength = state.Wavelength,
          .distance = state.ScreenDistance};
}

void InitGraphics(state::ProgramState& state, std::string_view driver_path) {
  platform::DetectGraph(state.GraphDriver, state.GraphMode);
  // A failure is not examined here: it shows at the first drawing call.
  platform::InitGraph(state.GraphDriver, state.GraphMode, driver_path);
}

void Run::StartGraphics() {
  InitGraphics(state_, driver_path_);
  state_.OpenCellCount = 0;
  DrawFrameAndLabels();
}

void Run::EditAperture() {
  aperture::EditAperture(state_);
}

void Run::ComputeField() {
  field::ComputeField(FieldSetupOf(state_), state_.ScreenField, DrawProgressDots);
}

void Run::ShowPattern() {
  app::ShowPattern(state_);
}

void Run::WaitForEnd() {
  DrawEndLabel();
  do {
    while (!platform::KeyPressed()) {
    }
    state_.LastKey = platform::ReadKey();
  } while (state_.LastKey != kEndKey);
}

// The report goes below whatever the console showed last, then the status.
int ReportRunError(const platform::RunError& error) {
  // A Ctrl-Break still pending wins over the report: closing the console
  // finds it, writes "^C" and stops with 255.
  platform::CloseConsole();
  platform::WriteConsoleText(platform::FormatRunErrorReport(error));
  return static_cast<int>(error.code());
}

int ExecuteToExitStatus(Run& run) {
  try {
    try {
      run.Execute();
      platform::CloseConsole();
    } catch (const platform::RunError& error) {
      return ReportRunError(error);
    }
  } catch (const platform::ExitStop& stop) {
    return stop.exit_status();
  }
  return 0;
}

}  // namespace app
