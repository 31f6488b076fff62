// Where everything of a figure goes: pure arithmetic on its shape, so the
// tests can find each map square in the pictures they read back.
#include <algorithm>
#include <cmath>

#include "layout_rules.h"
#include "parts.h"
#include "tools/figure/figure.h"

namespace tools::figure {

namespace {

// Up from x to a whole multiple of a map square's grid, so that a square's
// edges fall on whole pixels at 72 and 96 pixels to the inch.
double OnGrid(double x) {
  // The 1e-9 keeps a value that is a multiple but for rounding from jumping a whole step:
  // 3.0000000001 steps stay 3, while 3.2 become 4.
  return std::ceil(x / kGridStep - 1e-9) * kGridStep;
}

// The room the figure's header and notes take; the panels in between.
struct Frame {
  double s = 1;  // the font scale
  double p = 1;  // the panels' scale: half as much more, so larger text still fits beside them
  double chart = kProfileHeight;  // the profile's height
  double panels_top = 0;
  std::size_t columns = 0;  // of a sheet; 0: as square as it comes
};

// The texts at `text_scale`, the panels at `panel_scale`. On a page the
// profile's height goes with the text, whose labels it keeps apart; on a
// slide with the panels, which are sized to fit it.
Frame StartFrame(const Shape& shape, double text_scale, double panel_scale, std::size_t columns,
                 Layout& layout) {
  const double s = text_scale;
  layout.font_scale = s;
  layout.line_scale = shape.page == PageKind::kSlide ? s : 1;
  layout.header = {kMargin, kMargin, 0,
                   s * (kTitleLines * kTitleSize + kSubtitleLines * kSmallestText) * kLineSpacing};
  const double chart = shape.page == PageKind::kSlide ? std::max(panel_scale, 0.6 * s) : s;
  return {s, panel_scale, chart * kProfileHeight,
          OnGrid(layout.header.Bottom() + s * kCaptionRoom + 4), columns};
}

void PlanSingle(const Shape& shape, const Frame& frame, Layout& layout, double& right,
                double& bottom) {
  const double s = frame.s;
  const double p = frame.p;
  const Box barrier{kMargin + s * kAxisRoom, frame.panels_top, p * kSingleAperture,
                    p * kSingleAperture};
  const Box map{OnGrid(barrier.Right() + kPanelGap + s * kAxisRoom), frame.panels_top,
                p * kSingleMap, p * kSingleMap};
  layout.barriers.push_back(barrier);
  layout.maps.push_back(map);
  layout.colour_bars.push_back({map.Right() + kBarGap, map.y, kBarWidth, map.height});
  right = layout.colour_bars.back().Right() + s * kBarLabels;
  bottom = map.Bottom() + s * (kBelowAxes + kBelowMapNote);
  if (shape.profile) {
    layout.profile =
        Box{map.x, bottom + s * kProfileLegend * shape.legend_rows, map.width, frame.chart};
    bottom = layout.profile->Bottom() + s * kBelowAxes;
  }
}

void PlanCompare(const Shape& shape, const Frame& frame, Layout& layout, double& right,
                 double& bottom) {
  const double s = frame.s;
  const double size = frame.p * kCompareMap;
  const Box map_a{OnGrid(kMargin + s * kAxisRoom), frame.panels_top, size, size};
  const Box map_b{OnGrid(map_a.Right() + kPanelGap + s * kAxisRoom), frame.panels_top, size, size};
  layout.maps = {map_a, map_b};
  layout.colour_bars.push_back({map_b.Right() + kBarGap, map_b.y, kBarWidth, map_b.height});
  right = layout.colour_bars.back().Right() + s * kBarLabels;

  const double second_row =
      OnGrid(map_a.Bottom() + s * (kBelowAxes + kBelowMapNote + kCaptionRoom));
  const Box difference{map_a.x, second_row, size, size};
  layout.difference = difference;
  layout.colour_bars.push_back(
      {difference.Right() + kBarGap, difference.y, kBarWidth, difference.height});
  // The two barriers beside the difference, right of its bar's labels.
  const double apertures_left = layout.colour_bars.back().Right() + s * kBarLabels + kPanelGap;
  const double aperture_size = std::min(kCompareAperture, (right - apertures_left - kPanelGap) / 2);
  layout.barriers.push_back({apertures_left, second_row, aperture_size, aperture_size});
  layout.barriers.push_back(
      {apertures_left + aperture_size + kPanelGap, second_row, aperture_size, aperture_size});
  bottom = difference.Bottom() + s * (kBelowAxes + kBelowMapNote);
  if (shape.profile) {
    layout.profile = Box{map_a.x, bottom + s * kProfileLegend * shape.legend_rows,
                         map_b.Right() - map_a.x, frame.chart};
    bottom = layout.profile->Bottom() + s * kBelowAxes;
  }
}

void PlanSweep(const Shape& shape, const Frame& frame, Layout& layout, double& right,
               double& bottom) {
  const double s = frame.s;
  const double size = frame.p * kSweepMap;
  const std::size_t runs = std::max<std::size_t>(shape.runs, 1);
  // A slide's sheet is wider than tall, its notes beside it.
  const std::size_t columns =
      frame.columns > 0 ? std::min(runs, frame.columns)
                        : static_cast<std::size_t>(std::ceil(std::sqrt(static_cast<double>(runs))));
  const std::size_t rows = (runs + columns - 1) / columns;
  // Each panel's own barrier goes left of its map, left of the room for
  // the map's axis.
  const double thumb =
      shape.panel_apertures ? frame.p * kSweepThumb + kThumbGap + s * kAxisRoom : 0;
  const double column_width = OnGrid(thumb + size + kSweepGap);
  const double row_height = OnGrid(size + s * kCaptionRoom + kSweepGap);
  const double left = shape.panel_apertures ? kMargin : OnGrid(kMargin + s * kAxisRoom);
  for (std::size_t k = 0; k < shape.runs; ++k) {
    const std::size_t column = k % columns;
    const std::size_t row = k / columns;
    const double x = left + static_cast<double>(column) * column_width;
    const double y = frame.panels_top + static_cast<double>(row) * row_height;
    if (shape.panel_apertures)
      layout.barriers.push_back({x, y, frame.p * kSweepThumb, frame.p * kSweepThumb});
    layout.maps.push_back({OnGrid(x + thumb), y, size, size});
  }
  double grid_right = 0;
  for (const Box& map : layout.maps) grid_right = std::max(grid_right, map.Right());
  const double grid_bottom =
      frame.panels_top + static_cast<double>(rows) * row_height - kSweepGap - s * kCaptionRoom;
  const double bar_height = std::min(grid_bottom - frame.panels_top, 3 * size);
  layout.colour_bars.push_back({grid_right + kBarGap, frame.panels_top, kBarWidth, bar_height});
  right = layout.colour_bars.back().Right() + s * kBarLabels;
  bottom = grid_bottom + s * kBelowAxes;
}

}  // namespace

bool Box::Overlaps(const Box& other) const {
  // Strict comparisons: boxes that merely share an edge do not overlap.
  return x < other.Right() && other.x < Right() && y < other.Bottom() && other.y < Bottom();
}

double Layout::PixelX(const Box& map, int i) const {
  // The centre of square i, counted from 1: the first lies half a square in from the map's left
  // edge, hence the 0.5.
  return (map.x + (i - 0.5) * map.width / kScreenPoints) * pixels_per_unit;
}

double Layout::PixelY(const Box& map, int j) const {
  return (map.y + (j - 0.5) * map.height / kScreenPoints) * pixels_per_unit;
}

Shape ShapeOf(const Figure& figure) {
  Shape shape;
  shape.kind = figure.kind;
  shape.runs = figure.runs.size();
  shape.profile = figure.profile.has_value();
  shape.far_field = figure.profile && figure.profile->far_field;
  shape.format = figure.format;
  shape.width = figure.width;
  shape.font_scale = figure.font_scale;
  shape.page = figure.page;
  shape.model = figure.model;
  shape.weights = figure.weights;
  shape.sweep_over = figure.sweep_over;
  shape.remarks = RemarksOf(figure);
  if (figure.profile) {
    const int runs = static_cast<int>(figure.runs.size());
    const bool thresholds = figure.model == Model::kInstant && figure.weights == Weights::kNone;
    int entries = runs + (shape.far_field ? 2 * runs : 0) + (thresholds ? 1 : 0);
    if (runs == 1) entries += SlitMarks(figure.runs.front(), *figure.profile);
    const int per_row = LegendPerRow(figure.page);
    shape.legend_rows = (entries + per_row - 1) / per_row;
  }
  if (figure.kind == Kind::kSweep) {
    for (const RunMap& run : figure.runs) {
      shape.panel_apertures |= !(run.aperture == figure.runs.front().aperture);
    }
  }
  return shape;
}

namespace {

// The notes and the page's size, the panels' right edge and bottom given:
// on a page the notes go under the panels; on a slide of the given size,
// beside them in a column. Whether a slide holds everything.
bool PlaceNotes(const Shape& shape, const Frame& frame, double right, double bottom,
                double slide_width, Layout& layout) {
  const std::vector<std::string> notes = NotesOf(shape);
  const double size = frame.s * kSmallestText;
  const auto height_of = [&](double width) {
    return static_cast<double>(EstimatedLines(notes, width, size)) * size * kLineSpacing;
  };
  bool fits = true;
  if (shape.page == PageKind::kPage) {
    layout.width = std::ceil(right + kMargin / 2);
    const double note_width = layout.width - 2 * kMargin;
    layout.notes = {kMargin, bottom + frame.s * 6, note_width, height_of(note_width)};
    layout.height = std::ceil(layout.notes.Bottom() + kMargin / 2);
  } else {
    layout.width = slide_width;
    layout.height = slide_width / kSlideAspect;
    const double left = right + kPanelGap;
    const double note_width = std::max(layout.width - kMargin - left, 12 * size);
    layout.notes = {left, layout.header.Bottom() + frame.s * 6, note_width, height_of(note_width)};
    fits = left + note_width + kMargin <= layout.width && bottom + kMargin / 2 <= layout.height &&
           layout.notes.Bottom() + kMargin / 2 <= layout.height;
  }
  layout.header.width = layout.width - 2 * kMargin;
  return fits;
}

struct Planned {
  Layout layout;
  bool fits = true;
};

Planned PlanAt(const Shape& shape, double text_scale, double panel_scale, double slide_width,
               std::size_t columns = 0) {
  Planned planned;
  Layout& layout = planned.layout;
  layout.legend_rows = shape.legend_rows;
  const Frame frame = StartFrame(shape, text_scale, panel_scale, columns, layout);
  double right = 0;
  double bottom = 0;
  switch (shape.kind) {
    case Kind::kSingle:
      PlanSingle(shape, frame, layout, right, bottom);
      break;
    case Kind::kCompare:
      PlanCompare(shape, frame, layout, right, bottom);
      break;
    case Kind::kSweep:
      PlanSweep(shape, frame, layout, right, bottom);
      break;
  }
  for (const Box& map : layout.maps) {
    layout.captions.push_back(
        {map.x, map.y - frame.s * kCaptionRoom, map.width, frame.s * (kCaptionRoom - kMarkerRoom)});
  }
  planned.fits = PlaceNotes(shape, frame, right, bottom, slide_width, layout);
  return planned;
}

// A smallest text's height a hair above the least share, so that rounding
// never takes it below.
double TextScaleFor(double least_height) {
  return 1.01 * least_height / (kSmallestText * kTextHeight);
}

// A page: the text from the asked scale up to where it and the width it
// needs agree (larger text widens the page less than itself, the panels
// staying as asked).
Layout PlanPage(const Shape& shape) {
  const double panels = (1 + shape.font_scale) / 2;
  double scale = shape.font_scale;
  Layout layout = PlanAt(shape, scale, panels, 0).layout;
  for (int k = 0; k < 100; ++k) {
    const double needed = TextScaleFor(kLeastTextShare * layout.width);
    if (needed <= scale) break;
    scale = std::max(needed, scale * 1.002);
    layout = PlanAt(shape, scale, panels, 0).layout;
  }
  return layout;
}

// A slide: a 16:9 page kSlideWidth points wide (times the font scale), its
// text at the least share of its height, and the panels as large as the
// page then holds beside the notes (a sheet in the number of columns that
// lets them be largest); a page too small for the notes even so grows, with
// its text.
Layout PlanSlide(const Shape& shape) {
  const std::size_t most_columns =
      shape.kind == Kind::kSweep ? std::max<std::size_t>(shape.runs, 1) : 1;
  double width = kSlideWidth * shape.font_scale;
  for (int grow = 0; grow < 40; ++grow, width *= 1.05) {
    const double text = TextScaleFor(kLeastSlideTextShare * width / kSlideAspect);
    double best = 0;
    std::size_t best_columns = 0;
    for (std::size_t columns = 1; columns <= most_columns; ++columns) {
      const std::size_t asked = shape.kind == Kind::kSweep ? columns : 0;
      double low = 0.05;
      double high = 4;
      if (!PlanAt(shape, text, low, width, asked).fits) continue;
      for (int k = 0; k < 30; ++k) {
        const double middle = (low + high) / 2;
        (PlanAt(shape, text, middle, width, asked).fits ? low : high) = middle;
      }
      if (low > best) {
        best = low;
        best_columns = asked;
      }
    }
    if (best > 0) return PlanAt(shape, text, best, width, best_columns).layout;
  }
  return PlanAt(shape, shape.font_scale, 0.05, width).layout;
}

}  // namespace

Layout PlanLayout(const Shape& shape) {
  Layout layout = shape.page == PageKind::kSlide ? PlanSlide(shape) : PlanPage(shape);
  if (shape.format == Format::kPng) {
    layout.pixels_per_unit = shape.width / layout.width;
    layout.pixel_width = shape.width;
    layout.pixel_height = static_cast<int>(std::lround(layout.height * layout.pixels_per_unit));
  } else {
    layout.pixel_width = static_cast<int>(layout.width);
    layout.pixel_height = static_cast<int>(std::lround(layout.height));
  }
  return layout;
}

std::vector<int> ScreenTicks(double square, double font_scale) {
  // "−20" is about two of the font's sizes wide; a label's room is a step.
  const double label = 2 * kSmallestText * font_scale;
  if (20 * square >= 1.25 * label) return {-20, 0, 20, 40, 60};
  if (30 * square >= 1.25 * label) return {0, 30, 60};
  return {0, 60};
}

int LegendPerRow(PageKind page) {
  // A slide's chart is narrow beside its notes: an entry a row keeps each whole.
  return page == PageKind::kSlide ? 1 : 3;
}

double ProfileTop(double largest_percent) {
  for (const double top : {1.0, 2.0, 5.0, 10.0, 20.0, 50.0}) {
    // Keeps at least 5% free above the curve: 4.7 fits under 5, but 4.8 exceeds 4.75 and gets 10.
    // Anything above 47.5 gets 100.
    if (largest_percent <= top * 0.95) return top;
  }
  return 100;
}

}  // namespace tools::figure
