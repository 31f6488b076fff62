// The figure's profile line read back from its SVG: it follows the run's field
// file along the row or column asked for.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <ostream>
#include <regex>
#include <string>
#include <vector>

#include "figure_reading.h"
#include "test_support/barrier_files.h"
#include "test_support/files.h"
#include "tools/figure/figure.h"

namespace tools::figure {
namespace {

// The vertices of every path of the SVG drawn as one line of straight segments.
std::vector<std::vector<std::pair<double, double>>> Polylines(const std::string& svg) {
  const std::regex vertex(R"(([MLCZ]) ?(-?[0-9.e+-]+)? ?(-?[0-9.e+-]+)?)");
  std::vector<std::vector<std::pair<double, double>>> lines;
  // Each path's data, found by hand: a map's paths are far too long for a
  // regular expression over the whole tag.
  for (std::size_t at = svg.find("<path "); at != std::string::npos;
       at = svg.find("<path ", at + 1)) {
    const std::size_t end = svg.find('>', at);
    const std::size_t data = svg.find(" d=\"M ", at);
    if (data == std::string::npos || data > end) continue;
    const std::string d = svg.substr(data + 4, svg.find('"', data + 4) - data - 4);
    std::vector<std::pair<double, double>> points;
    bool straight = true;
    for (auto p = std::sregex_iterator(d.begin(), d.end(), vertex); p != std::sregex_iterator();
         ++p) {
      const std::string op = (*p)[1];
      if (op == "C" || op == "Z" || (op == "M" && !points.empty())) straight = false;
      if ((*p)[2].matched && (*p)[3].matched) {
        points.emplace_back(std::stod((*p)[2]), std::stod((*p)[3]));
      }
    }
    if (straight && points.size() >= 2) lines.push_back(points);
  }
  return lines;
}

struct ProfileCase {
  std::string line;  // row=J or column=I
  bool row;
  int index;
  std::string preset;
};

void PrintTo(const ProfileCase& c, std::ostream* out) {
  *out << c.preset << " along " << c.line;
}

class ProfileLine : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileLine, FollowsTheFieldFile) {
  const ProfileCase& c = GetParam();
  const test_support::TempDirectory scratch;
  const fs::path svg = scratch.path() / "figure.svg";
  const fs::path csv = scratch.path() / "field.csv";
  const auto run = Render({"--wavelength", "3", "--distance", "25", "--preset", c.preset,
                           "--figure", svg.string(), "--field", csv.string(), "--profile", c.line});
  ASSERT_EQ(run.exit_status, 0) << run.errors;
  const std::vector<double> field = ReadField(csv);
  const double most = std::pow(OpenCells(c.preset.c_str()), 2);
  std::vector<double> percents;
  for (int k = 1; k <= kPoints; ++k) {
    percents.push_back(100 * (c.row ? At(field, k, c.index) : At(field, c.index, k)) / most);
  }
  const double top = figure::ProfileTop(*std::max_element(percents.begin(), percents.end()));
  const figure::Layout layout = figure::PlanLayout(
      {.kind = figure::Kind::kSingle, .profile = true, .format = figure::Format::kSvg});
  ASSERT_TRUE(layout.profile.has_value());
  const figure::Box plot = *layout.profile;

  auto percent_of = [&](double y) { return (plot.Bottom() - y) / plot.height * top; };

  // The profile is the one line whose vertices all stand at the squares'
  // centres along the plot, from the first to the last. Cairo leaves out a
  // vertex that lies on the straight line through its neighbours.
  std::vector<std::pair<int, double>> drawn;  // k, percent
  int lines_found = 0;
  for (const auto& line : Polylines(test_support::ReadFile(svg))) {
    std::vector<std::pair<int, double>> vertices;
    for (const auto& [x, y] : line) {
      const double k = (x - plot.x) / (plot.width / kPoints) + 0.5;
      if (std::abs(k - std::round(k)) > 1e-3) break;
      vertices.emplace_back(static_cast<int>(std::lround(k)), percent_of(y));
    }
    if (vertices.size() != line.size() || vertices.front().first != 1 ||
        vertices.back().first != kPoints) {
      continue;
    }
    ++lines_found;
    drawn = vertices;
  }
  ASSERT_EQ(lines_found, 1);
  ASSERT_GE(drawn.size(), 50U);
  for (std::size_t v = 0; v < drawn.size(); ++v) {
    const auto [k, percent] = drawn[v];
    EXPECT_NEAR(percent, percents[static_cast<std::size_t>(k - 1)], 1e-3 * top) << k;
    if (v + 1 == drawn.size()) break;
    const auto [next_k, next_percent] = drawn[v + 1];
    ASSERT_GT(next_k, k);
    for (int between = k + 1; between < next_k; ++between) {
      const double along = static_cast<double>(between - k) / (next_k - k);
      EXPECT_NEAR(percent + along * (next_percent - percent),
                  percents[static_cast<std::size_t>(between - 1)], 1e-3 * top)
          << "left out: " << between;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(, ProfileLine,
                         ::testing::Values(ProfileCase{"row=30", true, 30, "double-slit"},
                                           ProfileCase{"column=44", false, 44, "double-slit"},
                                           ProfileCase{"row=1", true, 1, "open"}),
                         [](const auto& param_info) {
                           return std::string(param_info.param.row ? "Row" : "Column") +
                                  std::to_string(param_info.param.index) + "_" +
                                  std::regex_replace(param_info.param.preset, std::regex("-"), "");
                         });

}  // namespace
}  // namespace tools::figure
