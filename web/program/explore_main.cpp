// The Explore view's computation, in a Web Worker of the page: for a barrier,
// a wavelength and a distance typed as the prompts take them, the program's
// own field and seven-level picture, the intensity, the field seen from the
// side, the far field along a line, the stop the program would meet, and the
// --field table of either model; then the moving wave at any phase from the
// sums kept. It links the field module and what lies below it, without
// Asyncify: nothing here waits. The values are computed, never drawn: the
// graphics are started only for the driver file's palette.
#include <emscripten.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "barriers/cell_keys.h"
#include "barriers/mystery.h"
#include "field/compute_field.h"
#include "field/field_csv.h"
#include "field/field_models.h"
#include "field/intensity_levels.h"
#include "field/model_readouts.h"
#include "field/side_view.h"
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
  std::vector<double> instant = std::vector<double>(kPoints);
  std::vector<double> intensity = std::vector<double>(kPoints);
  field::WaveSums sums;  // of the screen, for the wave at other phases
  field::SideView side;
  std::vector<double> side_intensity;
  // The last phase asked for: the instant model and the side view's wave.
  std::vector<double> frame_instant;
  std::vector<double> frame_side;
  std::vector<double> far_field = std::vector<double>(state::kScreenSize);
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

// What a computation computes: the program's own field and picture (the
// exact part, where its stops come from), the sums of the waves (the
// intensity and the side view), or both. Two workers share an update, each
// one part, at the same time.
constexpr int kExactPart = 1;
constexpr int kSumsPart = 2;

// The program's run from its numbers to its picture, or the stop it meets;
// only the `parts` asked for.
int Compute(Outcome& outcome, const char* wavelength, const char* distance, const char* keys,
            int parts) {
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
  if ((parts & kExactPart) != 0) {
    field::ComputeField({.aperture = state.ApertureMask, .wavelength = *lambda, .distance = *d},
                        state.ScreenField, {}, {.workers = 1});
    outcome.picture = PatternPicture(state);
    outcome.instant = field::InstantField(state);
  }
  if ((parts & kSumsPart) == 0) return 0;
  outcome.sums = field::WaveSumsOf(state.ApertureMask, lambda->ToDouble(), d->ToDouble());
  outcome.intensity = field::IntensityField(outcome.sums);
  outcome.side =
      field::SideViewOf(state.ApertureMask, lambda->ToDouble(), d->ToDouble(), field::kSideViewRow,
                        field::SideViewDepths(lambda->ToDouble(), d->ToDouble()));
  outcome.side_intensity = field::IntensityField(outcome.side.sums);
  return 0;
}

// The puzzle's hidden barrier and its intensity, kept here: the page gets
// the pattern, and the barrier only when it asks for the answer.
struct HiddenBarrier {
  barriers::Mystery mystery;
  std::vector<double> intensity;
  std::string keys;
};

HiddenBarrier& Hidden() {
  static HiddenBarrier hidden;
  return hidden;
}

// How alike two patterns are: the correlation of their values, 1 for the
// same pattern at any brightness, 0 or below for unrelated ones.
double Correlation(const std::vector<double>& first, const std::vector<double>& second) {
  const auto mean = [](const std::vector<double>& values) {
    double sum = 0;
    for (const double value : values) sum += value;
    return sum / static_cast<double>(values.size());
  };
  const double first_mean = mean(first);
  const double second_mean = mean(second);
  double both = 0;
  double first_spread = 0;
  double second_spread = 0;
  for (std::size_t k = 0; k < first.size(); ++k) {
    both += (first[k] - first_mean) * (second[k] - second_mean);
    first_spread += (first[k] - first_mean) * (first[k] - first_mean);
    second_spread += (second[k] - second_mean) * (second[k] - second_mean);
  }
  if (!(first_spread > 0) || !(second_spread > 0)) return 0;
  return both / std::sqrt(first_spread * second_spread);
}

}  // namespace

extern "C" {

// Starts the graphics the program's picture is drawn with; 0 when it cannot.
EMSCRIPTEN_KEEPALIVE int explore_start() {
  return StartGraphics() ? 1 : 0;
}

// The exit status of the program for this setup (0, or the stop's 106, 200
// or 205); model 0 is the instant field, 1 the intensity; `parts` 1 the
// program's field and picture, 2 the sums (intensity, side view, frames), 3
// both. Without the program's part no stop but a mistyped number's is met.
EMSCRIPTEN_KEEPALIVE int explore_compute(const char* wavelength, const char* distance,
                                         const char* cell_keys, int model, int parts) {
  Outcome& outcome = Last();
  outcome.model = model == 1 ? field::FieldModel::kIntensity : field::FieldModel::kInstant;
  outcome.report.clear();
  try {
    outcome.status = Compute(outcome, wavelength, distance, cell_keys, parts);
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

// The last computation's values, (i - 1) * 100 + (j - 1): the instant
// model (the program's own) and the intensity.
EMSCRIPTEN_KEEPALIVE const double* explore_field() {
  return Last().instant.data();
}
EMSCRIPTEN_KEEPALIVE const double* explore_intensity() {
  return Last().intensity.data();
}

// The side view of the last computation: its number of depths, the
// intensity at each point (k - 1) * 100 + (i - 1), and the screen row it
// lies in.
EMSCRIPTEN_KEEPALIVE int explore_side_depths() {
  return Last().side.depths;
}
EMSCRIPTEN_KEEPALIVE const double* explore_side_intensity() {
  return Last().side_intensity.data();
}
EMSCRIPTEN_KEEPALIVE int explore_side_row() {
  return field::kSideViewRow;
}

// The last computation a time t later, phase = t / period: the instant
// model on the screen and the wave itself in the side view, then read by
// explore_frame_instant and explore_frame_side.
EMSCRIPTEN_KEEPALIVE void explore_frame(double phase) {
  Outcome& outcome = Last();
  outcome.frame_instant = field::InstantFieldAtPhase(outcome.sums, phase);
  outcome.frame_side = field::WaveAtPhase(outcome.side.sums, phase);
}
EMSCRIPTEN_KEEPALIVE const double* explore_frame_instant() {
  return Last().frame_instant.data();
}
EMSCRIPTEN_KEEPALIVE const double* explore_frame_side() {
  return Last().frame_side.data();
}

// Screen point k of row `index` (line 0) or of column `index` (line 1).
struct LinePoint {
  int i;
  int j;
};
LinePoint PointOfLine(int line, int index, int k) {
  return line == 0 ? LinePoint{k, index} : LinePoint{index, k};
}

// A far field of the last computation's barrier along screen row `index`
// (line 0) or column `index` (line 1), 100 values from point 1 on: model 0
// the cells as points (fraunhofer), 1 as lit squares (fraunhofer-squares).
EMSCRIPTEN_KEEPALIVE const double* explore_far_field(int model, int line, int index) {
  Outcome& outcome = Last();
  const state::ProgramState& state = outcome.state;
  const double wavelength = state.Wavelength.ToDouble();
  const double distance = state.ScreenDistance.ToDouble();
  for (int k = 1; k <= state::kScreenSize; ++k) {
    const LinePoint point = PointOfLine(line, index, k);
    outcome.far_field[static_cast<std::size_t>(k - 1)] =
        model == 0
            ? field::FraunhoferIntensity(state.ApertureMask, wavelength, distance, point.i, point.j)
            : field::FraunhoferSquaresIntensity(state.ApertureMask, wavelength, distance, point.i,
                                                point.j);
  }
  return outcome.far_field.data();
}

// The field module's warnings for the last computation in a model (0 the
// instant model, 1 the intensity), one line each.
EMSCRIPTEN_KEEPALIVE const char* explore_warnings(int model) {
  static std::string text;
  const state::ProgramState& state = Last().state;
  text.clear();
  for (const field::ModelWarning& warning : field::ModelWarnings(
           state.ApertureMask, state.Wavelength.ToDouble(), state.ScreenDistance.ToDouble(),
           model == 1 ? field::FieldModel::kIntensity : field::FieldModel::kInstant)) {
    text.append(warning.text).append("\n");
  }
  return text.c_str();
}

// The weights of every model the page draws (none: the program's model), in
// words.
EMSCRIPTEN_KEEPALIVE const char* explore_weights_words() {
  static const std::string words(field::WeightsDescription(field::Weights::kNone));
  return words.c_str();
}

// The slits of the last computation's barrier in words with the fringe
// spacing they predict; empty for a barrier that is not slits.
EMSCRIPTEN_KEEPALIVE const char* explore_slit_readout() {
  static std::string text;
  const state::ProgramState& state = Last().state;
  const std::optional<field::Slits> slits = field::SlitsOf(state.ApertureMask);
  text = slits ? field::SlitReadout(*slits, state.Wavelength.ToDouble(),
                                    state.ScreenDistance.ToDouble())
               : "";
  return text.c_str();
}

// Where the slits' orders (d sin theta = m lambda) and the single slit's
// minima (w sin theta = m lambda) meet row `index` (line 0) or column
// `index` (line 1), in cells from the optical axis: the count of orders, the
// count of minima, then the orders' places and the minima's. Nothing where
// the line does not cross the slits' fringes.
EMSCRIPTEN_KEEPALIVE const double* explore_order_places(int line, int index) {
  static std::vector<double> places;
  places.assign(2, 0);
  const state::ProgramState& state = Last().state;
  const std::optional<field::Slits> slits = field::SlitsOf(state.ApertureMask);
  if (!slits || slits->vertical != (line == 0)) return places.data();
  const double wavelength = state.Wavelength.ToDouble();
  const double distance = state.ScreenDistance.ToDouble();
  // From the point facing the open cells' centre, at `across` from it.
  const field::OpenCentre centre = field::OpenCellsCentre(state.ApertureMask);
  const double facing = line == 0 ? -centre.u : -centre.v;
  const double across =
      line == 0 ? field::FromAxis(index) + centre.v : field::FromAxis(index) + centre.u;
  const std::vector<double> orders = field::OrderSines(slits->spacing, wavelength);
  const std::vector<double> minima = field::SlitMinimumSines(slits->width, wavelength);
  places[0] = static_cast<double>(orders.size());
  places[1] = static_cast<double>(minima.size());
  for (const std::vector<double>* sines : {&orders, &minima}) {
    for (const double sine : *sines) {
      places.push_back(facing + field::PlaceOfSine(sine, distance, across));
    }
  }
  return places.data();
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

// The puzzle of `seed`: its barrier hidden, its intensity at the puzzle's
// wavelength and distance (100 by 100 values as explore_intensity's).
EMSCRIPTEN_KEEPALIVE const double* explore_mystery(std::uint32_t seed) {
  HiddenBarrier& hidden = Hidden();
  hidden.mystery = barriers::MysteryOf(seed);
  hidden.keys = barriers::CellKeys(hidden.mystery.barrier);
  hidden.intensity =
      field::IntensityField(hidden.mystery.barrier, std::stod(barriers::kMysteryWavelength),
                            std::stod(barriers::kMysteryDistance));
  return hidden.intensity.data();
}
EMSCRIPTEN_KEEPALIVE const char* explore_mystery_wavelength() {
  return barriers::kMysteryWavelength;
}
EMSCRIPTEN_KEEPALIVE const char* explore_mystery_distance() {
  return barriers::kMysteryDistance;
}
// How alike the last computation's intensity is to the puzzle's, from -1 to
// 1; 0 after a stop.
EMSCRIPTEN_KEEPALIVE double explore_mystery_similarity() {
  const Outcome& outcome = Last();
  if (outcome.status != 0 || Hidden().intensity.empty()) return 0;
  return Correlation(outcome.intensity, Hidden().intensity);
}
// The answer: its 400 cell keys and what it is in words.
EMSCRIPTEN_KEEPALIVE const char* explore_mystery_keys() {
  return Hidden().keys.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* explore_mystery_words() {
  return Hidden().mystery.words.c_str();
}

// The colour map's entries (0 to 255) of `count` field values as the figures
// colour them: `contrast` in the figures' order (share, auto, sqrt, log), on
// the scale from the field values `low` to `high` (the smallest and the
// largest of the maps drawn together), in shares of n^2 of `open_cells`.
EMSCRIPTEN_KEEPALIVE void explore_colour_entries(const double* values, int count, int contrast,
                                                 double low, double high, int open_cells,
                                                 std::uint8_t* entries) {
  const tools::figure::ColourScale scale{
      .contrast = static_cast<tools::figure::Contrast>(
          contrast < 0 || contrast >= static_cast<int>(std::size(tools::figure::kContrastNames))
              ? 0
              : contrast),
      .low = tools::figure::PercentOfMost(low, open_cells),
      .high = tools::figure::PercentOfMost(high, open_cells)};
  for (int k = 0; k < count; ++k) {
    entries[k] = static_cast<std::uint8_t>(
        tools::figure::ColourIndex(scale.Position(values[k], open_cells)));
  }
}

// The colour bar's ticks for the same scale, one a line: its place from 0 to
// 1 along the bar, a tab, its label; then a line with the bar's caption.
EMSCRIPTEN_KEEPALIVE const char* explore_colour_ticks(int contrast, double low, double high,
                                                      int open_cells) {
  static std::string text;
  const tools::figure::ColourScale scale{
      .contrast = static_cast<tools::figure::Contrast>(
          contrast < 0 || contrast >= static_cast<int>(std::size(tools::figure::kContrastNames))
              ? 0
              : contrast),
      .low = tools::figure::PercentOfMost(low, open_cells),
      .high = tools::figure::PercentOfMost(high, open_cells)};
  text.clear();
  for (const tools::figure::ColourScale::Tick& tick : scale.Ticks()) {
    text.append(std::to_string(tick.position)).append("\t").append(tick.label).append("\n");
  }
  text.append(scale.Caption("both maps"));
  return text.c_str();
}

// The --field table of the last computation in its model; empty after a stop.
EMSCRIPTEN_KEEPALIVE const char* explore_csv() {
  Outcome& outcome = Last();
  outcome.text = outcome.status == 0 ? field::FieldCsv(outcome.state, outcome.model) : "";
  return outcome.text.c_str();
}

}  // extern "C"
