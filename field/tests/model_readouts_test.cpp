// The warnings beside a model and the readouts of slit barriers.
#include "field/model_readouts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "barriers/presets.h"

namespace field {
namespace {

// An unknown name fails the test through EXPECT, since ASSERT cannot be used in a function that
// returns a value. The default grid returned then keeps the caller from dereferencing null.
state::ApertureGrid Preset(const char* name) {
  const barriers::Preset* preset = barriers::FindPreset(name);
  EXPECT_NE(preset, nullptr) << name;
  return preset ? preset->barrier : state::ApertureGrid{};
}

// Joins the warnings so that a caller can search them all at once, whichever one holds the words.
std::string AllOf(const std::vector<ModelWarning>& warnings) {
  std::string text;
  for (const ModelWarning& warning : warnings) text += warning.text + "\n";
  return text;
}

// The snapshot's warning needs lambda < 4 sin theta, so at lambda 5 no direction can raise it. The
// words are searched for as substrings: "x ≥ 2" matches the start of any edge that begins with 2.
TEST(ModelWarnings, WhereTheCellModelMisleads) {
  struct Case {
    const char* barrier;
    double wavelength;
    double distance;
    FieldModel model;
    std::vector<std::string> words;  // each in one warning; none: no warning
  };
  const Case cases[] = {
      // The snapshot's period lambda / (2 sin theta) below two points to the right of x 25.
      {"double-slit", 3, 25, FieldModel::kInstant, {"closer than two screen points", "x ≥ 2"}},
      {"double-slit", 3, 25, FieldModel::kIntensity, {}},
      {"double-slit", 5, 30, FieldModel::kInstant, {}},
      {"double-slit", 5, 30, FieldModel::kIntensity, {}},
      {"open", 1, 5, FieldModel::kIntensity, {"below 2 cells", "grating lobes"}},
      {"open", 1, 5, FieldModel::kInstant, {"closer than two screen points", "below 2 cells"}},
      {"open", 1, 5, FieldModel::kFraunhofer, {"below 2 cells"}},
      // The squares' far field is the continuous opening itself.
      {"open", 1, 5, FieldModel::kFraunhoferSquares, {}},
      {"pinhole", 1.5, 50, FieldModel::kIntensity, {"below 2 cells"}},
      {"open", 100, 50, FieldModel::kInstant, {}},
      {"closed", 1, 5, FieldModel::kIntensity, {}},
  };
  for (const Case& c : cases) {
    const auto warnings = ModelWarnings(Preset(c.barrier), c.wavelength, c.distance, c.model);
    const std::string text = AllOf(warnings);
    const std::string label = std::string(c.barrier) + " at lambda " +
                              std::to_string(c.wavelength) + ", D " + std::to_string(c.distance) +
                              " (" + std::string(ModelName(c.model)) + "):\n" + text;
    // A case without words demands that there be no warning at all, so an unexpected one fails
    // here even though the loop over the words has nothing to check.
    EXPECT_EQ(warnings.empty(), c.words.empty()) << label;
    for (const std::string& word : c.words) EXPECT_NE(text.find(word), std::string::npos) << label;
    for (const ModelWarning& warning : warnings) {
      EXPECT_EQ(warning.text.find('\n'), std::string::npos) << "one line each: " << warning.text;
      EXPECT_TRUE(warning.text.starts_with("Warning: ")) << warning.text;
    }
  }
}

// lambda < 4 sin theta, sin theta = |dx| / r: for one cell facing the
// optical axis's neighbour at D 25 and lambda 3, |dx| > 28.35 along the row.
TEST(ModelWarnings, TheUndersampledRegionOfOneCell) {
  state::ApertureGrid one;
  one(10, 10) = 1;  // faces point (30, 30): dx = i - 30
  const auto marked = UndersampledPoints(one, 3, 25);
  EXPECT_FALSE(marked[PointIndex(58, 30)]);  // dx 28
  EXPECT_TRUE(marked[PointIndex(59, 30)]);   // dx 29
  EXPECT_FALSE(marked[PointIndex(2, 30)]);   // dx -28
  EXPECT_TRUE(marked[PointIndex(1, 30)]);
  EXPECT_FALSE(marked[PointIndex(30, 58)]);
  EXPECT_TRUE(marked[PointIndex(30, 59)]);
  const std::string text = AllOf(ModelWarnings(one, 3, 25, FieldModel::kInstant));
  // The text counts x from the middle of the pattern, x = i - 29.5. The last marked column on the
  // left, i = 1, reads −28.5 and the first on the right, i = 59, reads 29.5. The edges are uneven
  // because the one open cell is off centre.
  EXPECT_NE(text.find("x ≤ −28.5 and x ≥ 29.5"), std::string::npos) << text;
  EXPECT_NE(text.find("y ≤ −28.5 and y ≥ 29.5"), std::string::npos) << text;
}

// The region against every open cell's slope taken one by one.
TEST(ModelWarnings, TheUndersampledRegionCellByCell) {
  struct Case {
    const char* barrier;
    double wavelength;
    double distance;
  };
  // The first three cases mark points and the last four mark none, so both answers are tested. At
  // lambda 3.9 a slope above 0.975 is needed, but dx is at most 100 + 20 - 40 = 80, which at D 40
  // gives only 80 / 89.4 = 0.894.
  for (const Case& c : {Case{"double-slit", 3, 25}, Case{"ring", 1.5, 10}, Case{"cross", 2.5, 0},
                        Case{"grating", 3.9, 40}, Case{"grating", 3.9, 90}, Case{"pinhole", 3, 120},
                        Case{"single-slit", 3.5, 60}}) {
    const state::ApertureGrid barrier = Preset(c.barrier);
    const auto marked = UndersampledPoints(barrier, c.wavelength, c.distance);
    bool any = false;
    for (int i = 1; i <= 100; ++i) {
      for (int j = 1; j <= 100; ++j) {
        bool expected = false;
        for (int a = 1; a <= 20; ++a) {
          for (int b = 1; b <= 20; ++b) {
            if (barrier(a, b) != 1) continue;
            const double dx = i + a - 40;
            const double dy = j + b - 40;
            const double r = std::sqrt(c.distance * c.distance + dx * dx + dy * dy);
            // One steep cell in either direction is enough to mark the point. At D 0 a point
            // facing an open cell has r = 0, and 0 / 0 is not a number: the comparison is then
            // false, so that cell marks nothing and the others decide.
            expected |= c.wavelength < 4 * std::abs(dx) / r || c.wavelength < 4 * std::abs(dy) / r;
          }
        }
        ASSERT_EQ(marked[PointIndex(i, j)], expected)
            << c.barrier << " at lambda " << c.wavelength << ", point " << i << ", " << j;
        any |= expected;
      }
    }
    // A sheet asks only whether any point is: the same answer.
    const std::vector<std::string> sheet =
        SheetWarnings({{"the panel", barrier, c.wavelength, c.distance}}, FieldModel::kInstant);
    // Only the first warning is searched, so this also holds the undersampling warning to the
    // front of the list when others accompany it. The check for an empty list must come before
    // front().
    EXPECT_EQ(!sheet.empty() && sheet.front().find("closer than two") != std::string::npos, any)
        << c.barrier << " at lambda " << c.wavelength;
  }
}

TEST(SlitReadouts, FromThePresetsBarriers) {
  struct Case {
    const char* barrier;
    bool vertical;
    int count;
    int width;
    int length;
    double spacing;
  };
  // Spacing runs from a slit to the same place in the next one, not across the gap: slits 2 wide
  // and 6 apart leave 4 closed cells between them. A single slit has no neighbour and reports 0.
  for (const Case& c :
       {Case{"double-slit", true, 2, 2, 12, 6}, Case{"single-slit", true, 1, 2, 12, 0},
        Case{"grating", true, 6, 1, 16, 3}}) {
    const auto slits = SlitsOf(Preset(c.barrier));
    ASSERT_TRUE(slits.has_value()) << c.barrier;
    EXPECT_EQ(slits->vertical, c.vertical) << c.barrier;
    EXPECT_EQ(slits->count, c.count) << c.barrier;
    EXPECT_EQ(slits->width, c.width) << c.barrier;
    EXPECT_EQ(slits->length, c.length) << c.barrier;
    EXPECT_EQ(slits->spacing, c.spacing) << c.barrier;
  }
  // lambda D / d = 2 * 25 / 6.
  const std::string words = SlitReadout(*SlitsOf(Preset("double-slit")), 2, 25);
  EXPECT_NE(words.find("2 vertical slits, 2 cells wide and 12 high, d = 6 cells"),
            std::string::npos)
      << words;
  EXPECT_NE(words.find("λD/d = 8.33 cells apart along x"), std::string::npos) << words;
  // Without a spacing to divide by, a single slit's readout uses its width: 3 * 20 / 2 = 30.
  EXPECT_NE(SlitReadout(*SlitsOf(Preset("single-slit")), 3, 20).find("λD/w = 30 cells"),
            std::string::npos);
}

TEST(SlitReadouts, TurnedSlitsAndBarriersThatAreNotSlits) {
  // The double slit turned: horizontal slits.
  const state::ApertureGrid upright = Preset("double-slit");
  state::ApertureGrid turned;
  for (int a = 1; a <= 20; ++a) {
    // Swapping the indices turns columns into rows, so count and spacing stay and only the
    // direction changes.
    for (int b = 1; b <= 20; ++b) turned(a, b) = upright(b, a);
  }
  const auto slits = SlitsOf(turned);
  ASSERT_TRUE(slits.has_value());
  EXPECT_FALSE(slits->vertical);
  EXPECT_EQ(slits->spacing, 6);
  EXPECT_NE(SlitReadout(*slits, 2, 25).find("along y"), std::string::npos);

  state::ApertureGrid uneven;  // three slits 4 and then 5 apart
  for (const int a : {3, 7, 12}) {
    for (int b = 4; b <= 15; ++b) uneven(a, b) = 1;
  }
  state::ApertureGrid unequal;  // one slit 12 high, one 10
  for (int b = 4; b <= 15; ++b) unequal(5, b) = 1;
  for (int b = 4; b <= 13; ++b) unequal(9, b) = 1;
  // Both columns are 12 cells high, so comparing lengths alone would accept them; the shift by one
  // row is what must rule them out.
  state::ApertureGrid ragged;  // a slit whose columns are not the same rows
  for (int b = 4; b <= 15; ++b) ragged(5, b) = 1;
  for (int b = 5; b <= 16; ++b) ragged(6, b) = 1;
  state::ApertureGrid broken;  // a column with two runs of cells
  for (const int b : {2, 3, 4, 8, 9, 10}) broken(6, b) = 1;
  // The first entry names its type, which lets the compiler deduce the list's element type; the
  // bare braces after it could not supply one.
  for (const auto& [name, barrier] : {std::pair{"square", Preset("square")},
                                      {"pinhole", Preset("pinhole")},
                                      {"cross", Preset("cross")},
                                      {"ring", Preset("ring")},
                                      {"open", Preset("open")},
                                      {"closed", Preset("closed")},
                                      {"uneven", uneven},
                                      {"unequal", unequal},
                                      {"ragged", ragged},
                                      {"broken", broken}}) {
    EXPECT_FALSE(SlitsOf(barrier).has_value()) << name;
  }
}

TEST(SlitReadouts, OrdersAndMinimaOnTheScreen) {
  const std::vector<double> orders = OrderSines(6, 2);
  ASSERT_EQ(orders.size(), 5u);  // m = -2 .. 2; m = 3 is sin theta 1, no direction
  EXPECT_DOUBLE_EQ(orders[3], 1.0 / 3);
  // Spacing 0 is what a single slit reports. It has no orders, and the division by the spacing
  // must not be made.
  EXPECT_TRUE(OrderSines(0, 2).empty());
  // Minima lie at m * 0.75 / 2 without m = 0, the central maximum. m = 3 would give 1.125, which
  // is no sine. These values are exact in binary, so they can be compared for equality.
  const std::vector<double> minima = SlitMinimumSines(2, 0.75);
  EXPECT_EQ(minima, (std::vector<double>{-0.75, 0.375 * -1, 0.375, 0.75}));
  // sin theta 0.6 at D 40 on the line through the centre: tan theta 0.75.
  EXPECT_NEAR(PlaceOfSine(0.6, 40, 0), 30, 1e-12);
  EXPECT_NEAR(PlaceOfSine(-0.6, 30, 40), -37.5, 1e-12);
}

}  // namespace
}  // namespace field
