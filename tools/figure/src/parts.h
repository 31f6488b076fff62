// The pieces a figure is drawn from, each on its own box of the layout.
#pragma once

#include <string>
#include <vector>

#include "canvas.h"
#include "layout_rules.h"
#include "tools/figure/figure.h"

namespace tools::figure {

// Text: the header, the notes, a caption above a box.
void DrawHeader(Canvas& canvas, const Figure& figure, const Layout& layout);
void DrawNotes(Canvas& canvas, const Shape& shape, const Layout& layout);
// A map's caption: what its model shows.
std::string MapCaption(Model model, Weights weights);
void DrawCaption(Canvas& canvas, const Box& caption, const std::string& text,
                 double size = kLabelSize);
std::string Plural(int count, const char* one, const char* many);

// Panels: the barrier, a map with its axes from the optical axis, a colour bar.
void DrawAperture(Canvas& canvas, const Box& box, const state::ApertureGrid& barrier, bool axes);
struct MapAxes {
  bool left = true;    // tick labels and title at the left
  bool bottom = true;  // and below
  bool turn_note = true;
};
void DrawMap(Canvas& canvas, const Box& box, const RunMap& run, const ColourScale& scale,
             Colormap colormap, const MapAxes& axes);
// `quantity`: what the values are (QuantityName).
void DrawMapBar(Canvas& canvas, const Box& box, const ColourScale& scale, Colormap colormap,
                const std::string& quantity);
void DrawDifference(Canvas& canvas, const Box& map, const Box& bar, const RunMap& a,
                    const RunMap& b, const ColourScale& scale, const std::string& quantity);

// The profile: its chart, and its line marked on a map.
// Its legend in `legend_rows` rows of `per_row` entries.
void DrawProfile(Canvas& canvas, const Box& plot, const Figure& figure, int legend_rows,
                 int per_row);
void MarkProfile(Canvas& canvas, const Box& map, const Profile& profile);
// How many kinds of marks a barrier of slits puts on the profile (its
// orders, its slit's minima): 0 where its fringes do not run along the line.
int SlitMarks(const RunMap& run, const Profile& profile);

}  // namespace tools::figure
