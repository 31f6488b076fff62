// The side view: its screen depth is the models' own row bit for bit, a depth
// between is the plain sum written out here, and the wave at a phase is the
// instant model's square root with its sign.
#include "field/side_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "field/field_models.h"

namespace field {
namespace {

struct Barrier {
  std::string name;
  state::ApertureGrid cells;
};

Barrier DoubleSlit() {
  Barrier barrier{"double slit", {}};
  for (const int a : {7, 8, 13, 14}) {
    for (int b = 5; b <= 16; ++b) barrier.cells(a, b) = 1;
  }
  return barrier;
}

// A 4 by 4 opening off the centre, and a scatter over the whole barrier.
Barrier OffCentre() {
  Barrier barrier{"off centre", {}};
  for (int a = 15; a <= 18; ++a) {
    for (int b = 9; b <= 12; ++b) barrier.cells(a, b) = 1;
  }
  return barrier;
}

Barrier Scattered() {
  Barrier barrier{"scattered", {}};
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b)
      barrier.cells(a, b) = static_cast<std::int16_t>((7 * a + 3 * b) % 5 == 0);
  }
  return barrier;
}

TEST(SideView, ItsScreenDepthIsTheModelsRowAndADepthBetweenIsThePlainSum) {
  struct Setup {
    double wavelength;
    double distance;
    int row;
  };
  for (const Barrier& barrier : {DoubleSlit(), OffCentre(), Scattered()}) {
    for (const Setup setup : {Setup{2, 25, kSideViewRow}, Setup{3.7, 41.5, 12}, Setup{7, 5, 88}}) {
      SCOPED_TRACE(barrier.name + " at lambda " + std::to_string(setup.wavelength) + ", D " +
                   std::to_string(setup.distance) + ", row " + std::to_string(setup.row));
      const int depths = SideViewDepths(setup.wavelength, setup.distance);
      const SideView view =
          SideViewOf(barrier.cells, setup.wavelength, setup.distance, setup.row, depths);
      ASSERT_EQ(view.depths, depths);
      const WaveSums screen = WaveSumsOf(barrier.cells, setup.wavelength, setup.distance);
      for (int i = 1; i <= state::kScreenSize; ++i) {
        EXPECT_EQ(view.sums.sines[SideIndex(i, depths)], screen.sines[PointIndex(i, setup.row)]);
        EXPECT_EQ(view.sums.cosines[SideIndex(i, depths)],
                  screen.cosines[PointIndex(i, setup.row)]);
      }
      // A third of the way: sin and cos of 2 pi r / lambda, r from each
      // open cell (a, b) to point i at z, with dx = i + a - 40, dy = row + b - 40.
      const int depth = depths / 3;
      const double z = setup.distance * depth / depths;
      for (const int i : {1, 26, 30, 77, 100}) {
        double sines = 0;
        double cosines = 0;
        for (int a = 1; a <= 20; ++a) {
          for (int b = 1; b <= 20; ++b) {
            if (barrier.cells(a, b) != 1) continue;
            const double dx = i + a - 40;
            const double dy = setup.row + b - 40;
            const double phase =
                2 * std::numbers::pi * std::sqrt(z * z + dx * dx + dy * dy) / setup.wavelength;
            sines += std::sin(phase);
            cosines += std::cos(phase);
          }
        }
        EXPECT_NEAR(view.sums.sines[SideIndex(i, depth)], sines, 1e-9) << "i " << i;
        EXPECT_NEAR(view.sums.cosines[SideIndex(i, depth)], cosines, 1e-9) << "i " << i;
      }
    }
  }
}

TEST(SideView, TheWaveAtAPhaseSquaredIsTheInstantModelAndItMoves) {
  const Barrier barrier = DoubleSlit();
  const WaveSums sums = WaveSumsOf(barrier.cells, 2, 25);
  for (const double phase : {0.0, 0.125, 0.5, 0.8}) {
    const std::vector<double> wave = WaveAtPhase(sums, phase);
    const std::vector<double> instant = InstantFieldAtPhase(sums, phase);
    for (std::size_t k = 0; k < wave.size(); k += 97) {
      EXPECT_NEAR(wave[k] * wave[k], instant[k], 1e-9 * (1 + instant[k])) << "phase " << phase;
    }
  }
  // Half a period turns every crest into a trough.
  const std::vector<double> start = WaveAtPhase(sums, 0);
  const std::vector<double> half = WaveAtPhase(sums, 0.5);
  for (std::size_t k = 0; k < start.size(); k += 89) EXPECT_NEAR(half[k], -start[k], 1e-9);
}

TEST(SideView, DepthsFollowTheWavelengthsInD) {
  struct Case {
    double wavelength;
    double distance;
    int depths;
  };
  for (const Case c : {Case{2, 25, 75}, Case{4, 25, 38}, Case{100, 50, 24}, Case{0.5, 150, 160},
                       Case{0, 25, 160}, Case{-2, 25, 75}, Case{NAN, 25, 24}}) {
    EXPECT_EQ(SideViewDepths(c.wavelength, c.distance), c.depths)
        << "lambda " << c.wavelength << ", D " << c.distance;
  }
}

}  // namespace
}  // namespace field
