// What the figure tests share: the renderer run as a user runs it, a run's
// field file read back from its six bytes, the place of a value on the colour
// map worked out from each contrast's promise, and the map's squares checked
// in a PNG through the figure's layout.
#ifndef DIFFRACTION_TOOLS_FIGURE_TESTS_FIGURE_READING_H_
#define DIFFRACTION_TOOLS_FIGURE_TESTS_FIGURE_READING_H_

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "barriers/presets.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/rgb_image.h"
#include "tools/figure/colours.h"
#include "tools/figure/figure.h"

namespace tools::figure {

namespace fs = std::filesystem;

inline const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;
constexpr int kPoints = 100;

inline test_support::ChildResult Render(const std::vector<std::string>& arguments,
                                        const std::string& input = "") {
  return test_support::RunToEnd(kProgram, arguments, input);
}

// The exact values of a run's field file, from the six bytes of each row,
// decoded here on their own: (i, j) at (i - 1) * 100 + (j - 1).
inline std::vector<double> ReadField(const fs::path& csv) {
  std::vector<double> field(kPoints * kPoints, -1);
  std::istringstream in(test_support::ReadFile(csv));
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    int i = 0;
    int j = 0;
    char hex[13] = {};
    if (std::sscanf(line.c_str(), "%d,%d,%*[^,],%*d,%12s", &i, &j, hex) != 3) continue;
    unsigned bytes[6];
    for (int k = 0; k < 6; ++k) std::sscanf(hex + 2 * k, "%2x", &bytes[k]);
    double value = 0;
    if (bytes[0] != 0) {
      double fraction = 0;
      for (int k = 1; k <= 5; ++k) {
        fraction += std::ldexp(k == 5 ? bytes[k] & 0x7F : bytes[k], 8 * (k - 1) - 39);
      }
      value = std::ldexp(1 + fraction, static_cast<int>(bytes[0]) - 129);
    }
    field[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))] = value;
  }
  EXPECT_EQ(std::count(field.begin(), field.end(), -1.0), 0) << csv;
  return field;
}

inline double At(const std::vector<double>& field, int i, int j) {
  return field[static_cast<std::size_t>((i - 1) * kPoints + (j - 1))];
}

inline int OpenCells(const char* preset) {
  const barriers::Preset* found = barriers::FindPreset(preset);
  EXPECT_NE(found, nullptr) << preset;
  int count = 0;
  for (const auto cell : found->barrier) count += cell == 1;
  return count;
}

// A value in percent of n^2, the unit of every colour bar.
inline double PercentOf(double field, int open_cells) {
  return open_cells > 0 ? 100 * field / (static_cast<double>(open_cells) * open_cells) : 0;
}

// The place of a value on the colour map, worked out here from what each
// contrast promises, over the range of `fields` in % of each one's n^2.
struct ExpectedScale {
  std::string contrast;
  double low = 0;  // % of n^2
  double high = 0;
  double Place(double field, int open_cells) const {
    const double percent = PercentOf(field, open_cells);
    if (contrast == "share") return percent / 100;
    if (contrast == "auto") return (percent - low) / (high - low);
    if (contrast == "sqrt")
      return (std::sqrt(percent) - std::sqrt(low)) / (std::sqrt(high) - std::sqrt(low));
    const double floor = 1e-6 * high;  // log
    return std::log10(std::max(percent, floor) / floor) / 6;
  }
};

// The fields of barriers of `open_cells` open cells each.
inline ExpectedScale ScaleOver(const std::string& contrast,
                               const std::vector<std::vector<double>>& fields,
                               const std::vector<int>& open_cells) {
  ExpectedScale scale{contrast, std::numeric_limits<double>::infinity(),
                      -std::numeric_limits<double>::infinity()};
  for (std::size_t k = 0; k < fields.size(); ++k) {
    for (const double value : fields[k]) {
      scale.low = std::min(scale.low, PercentOf(value, open_cells[k]));
      scale.high = std::max(scale.high, PercentOf(value, open_cells[k]));
    }
  }
  return scale;
}

inline figure::Rgb8 ToRgb8(platform::Rgb pixel) {
  return {pixel.r, pixel.g, pixel.b};
}

// The colour at place t, or one step either side when t lies within
// rounding of the boundary between two entries.
inline bool ColourFits(figure::Colormap map, double t, figure::Rgb8 seen) {
  const double step = std::clamp(t, 0.0, 1.0) * 255;
  const int nearest = static_cast<int>(std::lround(step));
  if (figure::ColourAtIndex(map, nearest) == seen) return true;
  const double from_half = std::abs(step - std::floor(step) - 0.5);
  if (from_half > 1e-6) return false;
  return figure::ColourAtIndex(map, nearest - 1) == seen ||
         figure::ColourAtIndex(map, nearest + 1) == seen;
}

// How many of the map's 10,000 square centres do not show `expected`.
template <typename Expected>
int WrongSquares(const test_support::RgbImage& image, const figure::Layout& layout,
                 const figure::Box& map, Expected expected, std::string& first_wrong) {
  int wrong = 0;
  for (int i = 1; i <= kPoints; ++i) {
    for (int j = 1; j <= kPoints; ++j) {
      const int x = static_cast<int>(std::floor(layout.PixelX(map, i)));
      const int y = static_cast<int>(std::floor(layout.PixelY(map, j)));
      const figure::Rgb8 seen = ToRgb8(image.At(x, y));
      if (!expected(i, j, seen)) {
        if (wrong++ == 0) {
          first_wrong = "(" + std::to_string(i) + ", " + std::to_string(j) + ") shows " +
                        std::to_string(seen.red) + "," + std::to_string(seen.green) + "," +
                        std::to_string(seen.blue);
        }
      }
    }
  }
  return wrong;
}

// One run of a figure as the command line gives it: a preset, lambda and D.
struct RunOf {
  std::string preset;
  double wavelength = 3;
  double distance = 25;
  std::string caption{};  // a sheet's panel
};

// The layout's shape of a figure of these runs: `shape` with the notes
// (slits, warnings) and the profile's legend that the runs' values add, as
// the renderer's figure has them.
inline figure::Shape WithRuns(figure::Shape shape, const std::vector<RunOf>& runs,
                              std::optional<figure::Profile> profile = std::nullopt) {
  figure::Figure figure;
  figure.kind = shape.kind;
  figure.model = shape.model;
  figure.weights = shape.weights;
  figure.sweep_over = shape.sweep_over;
  if (shape.profile) figure.profile = profile.value_or(figure::Profile{});
  if (figure.profile) figure.profile->far_field = shape.far_field;
  for (const RunOf& run : runs) {
    figure::RunMap map;
    map.aperture = barriers::FindPreset(run.preset)->barrier;
    map.wavelength = run.wavelength;
    map.distance = run.distance;
    map.caption = run.caption;
    figure.runs.push_back(map);
  }
  const figure::Shape full = figure::ShapeOf(figure);
  shape.remarks = full.remarks;
  shape.legend_rows = full.legend_rows;
  return shape;
}

inline figure::Colormap ColormapNamed(const std::string& name) {
  static const std::map<std::string, figure::Colormap> kMaps = {
      {"grey", figure::Colormap::kGrey},       {"viridis", figure::Colormap::kViridis},
      {"inferno", figure::Colormap::kInferno}, {"magma", figure::Colormap::kMagma},
      {"cividis", figure::Colormap::kCividis},
  };
  return kMaps.at(name);
}

}  // namespace tools::figure

#endif  // DIFFRACTION_TOOLS_FIGURE_TESTS_FIGURE_READING_H_
