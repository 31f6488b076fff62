// The figure's measures, in points at font scale 1: the panels' sizes, and
// the room around them for text, which grows with the font scale.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "state/program_state.h"
#include "tools/figure/options.h"

namespace tools::figure {

inline constexpr int kScreenPoints = state::kScreenSize;
inline constexpr int kApertureCells = state::kApertureSize;

// A map's squares sit on a grid of this step: 3 points are 3 pixels at 72
// and 4 at 96 pixels to the inch.
inline constexpr double kGridStep = 3;

inline constexpr double kMargin = 18;
inline constexpr double kLineSpacing = 1.3;
inline constexpr double kTitleSize = 13;
inline constexpr double kLabelSize = 11;  // axis titles and captions
inline constexpr int kTitleLines = 2;
inline constexpr int kSubtitleLines = 3;

inline constexpr double kSingleAperture = 171;
inline constexpr double kSingleMap = 300;  // 3 points a square
inline constexpr double kCompareMap = 240;
inline constexpr double kCompareAperture = 120;
inline constexpr double kSweepMap = 150;
inline constexpr double kSweepThumb = 48;
inline constexpr double kThumbGap = 6;
inline constexpr double kSweepGap = 12;
inline constexpr double kPanelGap = 20;
inline constexpr double kBarGap = 12;
inline constexpr double kBarWidth = 12;
inline constexpr double kProfileHeight = 160;  // times the font scale: its labels keep apart

// Room for text, times the font scale.
inline constexpr double kAxisRoom = 46;      // left of a panel: tick labels and axis title
inline constexpr double kBarLabels = 72;     // right of a bar: tick labels and caption
inline constexpr double kBelowAxes = 36;     // under a panel: tick labels and axis title
inline constexpr double kBelowMapNote = 28;  // under a map's axis: up to two lines of note
inline constexpr double kCaptionRoom = 26;   // above a map: its caption, then the marker
inline constexpr double kMarkerRoom = 10;    // the lowest part of that: a column's arrowhead
inline constexpr double kProfileLegend = 24;

// The screen's ticks, x or y from the optical axis, for squares of
// `square` units: every 20 cells, or every 30 where that would crowd the
// labels (a large font on a small map).
std::vector<int> ScreenTicks(double square, double font_scale);

// The profile's legend entries a row.
int LegendPerRow(PageKind page);

// How many lines the paragraphs take when wrapped at `width` in text of
// `size`: an estimate by the widest letters of the figure's font, so the
// text as set never needs more.
std::size_t EstimatedLines(const std::vector<std::string>& paragraphs, double width, double size);

}  // namespace tools::figure
