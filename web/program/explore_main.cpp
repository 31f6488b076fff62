// The Explore view's computation, in a Web Worker of the page: for a barrier,
// a wavelength and a distance typed as the prompts take them, the program's
// own field and seven-level picture, the time-averaged intensity, the stop
// the program would meet, and the --field table of either model. It links the
// field module and what lies below it, without Asyncify: nothing here waits.
// The values are computed, never drawn: the graphics are started only for
// the driver file's palette.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barriers/cell_keys.h"
#include "field/compute_field.h"
#include "field/field_csv.h"
#include "field/field_models.h"
#include "field/intensity_levels.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/real6/real6.h"
#include "platform/stop/stop.h"
#include "state/step_address.h"
#include "tools/figure/colours.h"

#ifndef DIFFRACTION_DRIVER_PATH
#error "DIFFRACTION_DRIVER_PATH names where the module keeps the driver file"
#endif

namespace {

constexpr int kPoints = state::kScreenSize * state::kScreenSize;
// The picture: point (i, j)'s block from pixel (2(i - 1), 2(j - 1)).
constexpr int kPictureSize = field::kPatternSide;

// What the last computation left, read by the page through the exports.
struct Outcome {
  state::ProgramState state;
  field::FieldModel model = field::FieldModel::kInstant;
  int status = 0;
  std::string report;  // the program's own, "Runtime error 200 at 0005:0002."
  std::vector<double> values = std::vector<double>(kPoints);
  std::vector<std::uint8_t> picture = std::vector<std::uint8_t>(kPictureSize * kPictureSize);
  std::string text;  // the last text asked for
  double fresnel_number = 0;
};

Outcome& Last() {
  static Outcome outcome;
  return outcome;
}

bool StartGraphics() {
  platform::UseHeadlessDisplay();
  std::int16_t driver = platform::kDetect;
  std::int16_t mode = 0;
  platform::InitGraph(driver, mode, DIFFRACTION_DRIVER_PATH);
  return platform::GraphResult() == platform::kGrOk;
}

void TakeBarrier(state::ProgramState& state, std::string_view keys) {
  state.OpenCellCount = 0;
  for (int a = 1; a <= state::kApertureSize; ++a) {
    for (int b = 1; b <= state::kApertureSize; ++b) {
      const auto k = static_cast<std::size_t>(barriers::CellKeyIndex(a, b));
      const bool open = k < keys.size() && keys[k] == barriers::kOpenCellKey;
      state.ApertureMask(a, b) = open ? 1 : 0;
      if (open) ++state.OpenCellCount;
    }
  }
}

// The program's intensity pattern, block by block as it draws them over a
// black area (a block below level 20 sets one pixel of four); stops where
// the program's pattern stops.
std::vector<std::uint8_t> PatternPicture(const state::ProgramState& state) {
  std::vector<std::uint8_t> picture(kPictureSize * kPictureSize, platform::kBlack);
  const field::GreyBands bands(state.OpenCellCount);
  for (int i = 1; i <= state::kScreenSize; ++i) {
    for (int j = 1; j <= state::kScreenSize; ++j) {
      const platform::Real6 value = state.ScreenField(i, j);
      std::optional<std::size_t> band = bands.Band(value);
      if (!band) band = field::BandOfLevel(field::IntensityLevelOf(value, state.OpenCellCount));
      const field::BandBlock& block = field::kBandBlocks[*band];
      // Top-left, bottom-left, top-right, bottom-right.
      const std::size_t top_left =
          static_cast<std::size_t>(2 * (j - 1) * kPictureSize + 2 * (i - 1));
      const std::size_t offsets[] = {0, kPictureSize, 1, kPictureSize + 1};
      for (std::size_t k = 0; k < block.size(); ++k) {
        if (block[k] != field::kKeepColour) {
          picture[top_left + offsets[k]] = platform::PaletteIndex(block[k]);
        }
      }
    }
  }
  return picture;
}

// The program's run from its numbers to its picture, or the stop it meets.
int Compute(Outcome& outcome, const char* wavelength, const char* distance, const char* keys) {
  state::ProgramState& state = outcome.state;
  state = {};
  const std::optional<platform::Real6> lambda = platform::ParseTypedReal(wavelength);
  if (!lambda)
    throw platform::RunError(platform::RunErrorCode::kInvalidNumber, state::step::kReadWavelength);
  const std::optional<platform::Real6> d = platform::ParseTypedReal(distance);
  if (!d)
    throw platform::RunError(platform::RunErrorCode::kInvalidNumber,
                             state::step::kReadScreenDistance);
  state.Wavelength = *lambda;
  state.ScreenDistance = *d;
  TakeBarrier(state, keys);
  outcome.fresnel_number =
      field::FresnelNumber(state.ApertureMask, lambda->ToDouble(), d->ToDouble());
  field::ComputeField({.aperture = state.ApertureMask, .wavelength = *lambda, .distance = *d},
                      state.ScreenField, {}, {.workers = 1});
  outcome.picture = PatternPicture(state);
  outcome.values =
      outcome.model == field::FieldModel::kIntensity
          ? field::IntensityField(state.ApertureMask, lambda->ToDouble(), d->ToDouble())
          : field::InstantField(state);
  return 0;
}

}  // namespace

extern "C" {

// Starts the graphics the program's picture is drawn with; 0 when it cannot.
EMSCRIPTEN_KEEPALIVE int explore_start() {
  return StartGraphics() ? 1 : 0;
}

// The exit status of the program for this setup (0, or the stop's 106, 200
// or 205); model 0 is the instant field, 1 the intensity.
EMSCRIPTEN_KEEPALIVE int explore_compute(const char* wavelength, const char* distance,
                                         const char* cell_keys, int model) {
  Outcome& outcome = Last();
  outcome.model = model == 1 ? field::FieldModel::kIntensity : field::FieldModel::kInstant;
  outcome.report.clear();
  try {
    outcome.status = Compute(outcome, wavelength, distance, cell_keys);
  } catch (const platform::RunError& error) {
    outcome.status = static_cast<int>(error.code());
    outcome.report = platform::FormatRunErrorReport(error);
    while (!outcome.report.empty() &&
           (outcome.report.back() == '\n' || outcome.report.back() == '\r')) {
      outcome.report.pop_back();
    }
  } catch (const platform::ExitStop& stop) {
    outcome.status = stop.exit_status();
    outcome.report = "the graphics could not start";
  }
  return outcome.status;
}

// The last computation's values, (i - 1) * 100 + (j - 1).
EMSCRIPTEN_KEEPALIVE const double* explore_field() {
  return Last().values.data();
}
// Its picture: 200 by 200 palette indices, row by row from the top.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* explore_picture() {
  return Last().picture.data();
}
// The 16 palette colours as red, green and blue bytes.
EMSCRIPTEN_KEEPALIVE const std::uint8_t* explore_palette() {
  static std::uint8_t bytes[3 * platform::kPaletteSize];
  const platform::Palette& palette = platform::DriverPalette();
  for (int k = 0; k < platform::kPaletteSize; ++k) {
    bytes[3 * k] = palette[static_cast<std::size_t>(k)].r;
    bytes[3 * k + 1] = palette[static_cast<std::size_t>(k)].g;
    bytes[3 * k + 2] = palette[static_cast<std::size_t>(k)].b;
  }
  return bytes;
}
EMSCRIPTEN_KEEPALIVE const char* explore_report() {
  return Last().report.c_str();
}
EMSCRIPTEN_KEEPALIVE int explore_open_cells() {
  return Last().state.OpenCellCount;
}
// The Fresnel number of the open cells and its regime in words.
EMSCRIPTEN_KEEPALIVE double explore_fresnel_number() {
  return Last().fresnel_number;
}
EMSCRIPTEN_KEEPALIVE const char* explore_regime() {
  static std::string name;
  name = field::RegimeName(field::RegimeOf(Last().fresnel_number));
  return name.c_str();
}
// What a model is, in one line: 0 the instant model, 1 the intensity.
EMSCRIPTEN_KEEPALIVE const char* explore_model_description(int model) {
  static std::string text;
  text = field::ModelDescription(model == 1 ? field::FieldModel::kIntensity
                                            : field::FieldModel::kInstant);
  return text.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* explore_regime_rule() {
  static const std::string rule(field::kRegimeRule);
  return rule.c_str();
}

// The colour map's entries (0 to 255) of `count` field values as the figures
// colour them: `contrast` in the figures' order (share, auto, sqrt, log), on
// the scale from `low` to `high` (the smallest and the largest of the maps
// drawn together), `open_cells` for share.
EMSCRIPTEN_KEEPALIVE void explore_colour_entries(const double* values, int count, int contrast,
                                                 double low, double high, int open_cells,
                                                 std::uint8_t* entries) {
  const tools::figure::ColourScale scale{
      .contrast = static_cast<tools::figure::Contrast>(
          contrast < 0 || contrast >= static_cast<int>(std::size(tools::figure::kContrastNames))
              ? 0
              : contrast),
      .low = low,
      .high = high};
  for (int k = 0; k < count; ++k) {
    entries[k] = static_cast<std::uint8_t>(
        tools::figure::ColourIndex(scale.Position(values[k], open_cells)));
  }
}

// The --field table of the last computation in its model; empty after a stop.
EMSCRIPTEN_KEEPALIVE const char* explore_csv() {
  Outcome& outcome = Last();
  outcome.text = outcome.status == 0 ? field::FieldCsv(outcome.state, outcome.model) : "";
  return outcome.text.c_str();
}

}  // extern "C"
