// The figure's title: the Fresnel number of the open cells and its regime.
#include <gtest/gtest.h>

#include <string>

#include "figure_reading.h"
#include "test_support/barrier_files.h"
#include "tools/figure/figure.h"

namespace tools::figure {
namespace {

// The title's Fresnel number is that of the open cells' own extent, named
// by its regime; D 0 makes it infinite, printed as such.
TEST(Title, FresnelNumberOfTheOpenCellsAndItsRegime) {
  struct Case {
    const char* preset;
    double wavelength;
    double distance;
    std::string text;
  };
  for (const Case& c : {Case{"pinhole", 1, 10, "N_F 0.100 (Fresnel)"},
                        Case{"pinhole", 1, 9.9, "N_F 0.101 (Fresnel)"},
                        Case{"pinhole", 2, 10, "N_F 0.0500 (Fraunhofer)"},
                        Case{"double-slit", 3, 1.2, "N_F 10.0 (Fresnel)"},
                        Case{"double-slit", 3, 1, "N_F 12.0 (geometrical optics)"},
                        Case{"open", 100, 50, "N_F 0.0200 (Fraunhofer)"},
                        Case{"open", 3, 0, "N_F ∞ (geometrical optics)"}}) {
    figure::RunMap run;
    run.aperture = barriers::FindPreset(c.preset)->barrier;
    run.wavelength = c.wavelength;
    run.distance = c.distance;
    EXPECT_EQ(figure::FresnelText(run), c.text) << c.preset << " " << c.distance;
  }
}

}  // namespace
}  // namespace tools::figure
