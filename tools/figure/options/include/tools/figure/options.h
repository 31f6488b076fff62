// What a figure can be asked for: its kinds, formats, colour maps and
// contrasts, its profile, and their limits. No drawing here (no cairo): the
// renderer's command line and its web build use these names too.
#pragma once

#include <optional>
#include <string_view>

#include "field/field_models.h"

namespace tools::figure {

enum class Format { kPng, kSvg, kPdf };
enum class Colormap { kGrey, kViridis, kInferno, kMagma, kCividis };
enum class Contrast { kShare, kAuto, kSqrt, kLog };

// The names a user gives the colour maps and the contrasts, in the enums'
// order; the page's menus and addresses use them too.
struct ColormapName {
  std::string_view name;
  Colormap map;
};
inline constexpr ColormapName kColormapNames[] = {{"grey", Colormap::kGrey},
                                                  {"viridis", Colormap::kViridis},
                                                  {"inferno", Colormap::kInferno},
                                                  {"magma", Colormap::kMagma},
                                                  {"cividis", Colormap::kCividis}};
struct ContrastName {
  std::string_view name;
  Contrast contrast;
};
inline constexpr ContrastName kContrastNames[] = {{"share", Contrast::kShare},
                                                  {"auto", Contrast::kAuto},
                                                  {"sqrt", Contrast::kSqrt},
                                                  {"log", Contrast::kLog}};
// The page a figure is laid out on: a page for print, its height as its
// content needs, or a 16:9 landscape slide with its notes beside the panels.
enum class PageKind { kPage, kSlide };
struct PageKindName {
  std::string_view name;
  PageKind page;
};
inline constexpr PageKindName kPageKindNames[] = {{"page", PageKind::kPage},
                                                  {"slide", PageKind::kSlide}};

using Model = ::field::FieldModel;
using Weights = ::field::Weights;

enum class Kind {
  kSingle,   // one barrier and its map
  kCompare,  // two barriers, their maps on one scale and their difference
  kSweep,    // one small map per run on one scale
};

// What a sweep varies from panel to panel.
enum class SweepOver { kWavelength, kDistance, kPresets, kPhase };
// A phase sheet's phases (ωt/2π) lie below this: the instant model, a sum
// squared, shows the same picture again half a period later.
inline constexpr double kPhaseRepeat = 0.5;

// The values along one line of the screen, as a chart below the map.
struct Profile {
  enum class Line { kRow, kColumn } line = Line::kRow;
  int index = 1;           // the row j or the column i, 1 to 100
  bool far_field = false;  // with both far fields of the same cells
  // Along the screen in cells, or against the sine of the angle seen from
  // the open cells' centre.
  enum class Axis { kCells, kSine } axis = Axis::kCells;
};

// A PNG's width in pixels; SVG and PDF are drawn at the layout's size in points.
inline constexpr int kDefaultWidth = 1600;
inline constexpr int kNarrowestFigure = 320;
inline constexpr int kWidestFigure = 10000;
// The panels of one sheet.
inline constexpr int kLargestSweep = 36;
// Every text of a figure is enlarged by this factor (for slides); the layout
// makes room for it. Below 1 the smallest text would be too small to read.
inline constexpr double kSmallestFontScale = 1;
inline constexpr double kLargestFontScale = 3;

// How a figure looks, as its options ask for it: everything but its runs
// and its title's values. The renderer's command line fills one of these,
// and a figure is drawn from it unchanged.
struct Look {
  Format format = Format::kPng;
  int width = kDefaultWidth;  // PNG pixels
  double font_scale = 1;      // kSmallestFontScale to kLargestFontScale
  PageKind page = PageKind::kPage;
  Colormap colormap = Colormap::kGrey;
  Contrast contrast = Contrast::kAuto;
  Model model = Model::kInstant;
  Weights weights = Weights::kNone;  // of the maps' and curves' waves
  std::optional<Profile> profile;    // single and compare
};

}  // namespace tools::figure
