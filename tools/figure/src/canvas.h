// Drawing on one cairo context in the figure's units: text set, measured,
// wrapped and shortened to fit; lines, frames, and maps of squares.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "tools/figure/colours.h"
#include "tools/figure/figure.h"

namespace tools::figure {

struct Colour {
  double red, green, blue;
};
inline constexpr Colour kInk{0.13, 0.13, 0.15};
inline constexpr Colour kFaint{0.38, 0.38, 0.42};
inline constexpr Colour kGuide{0.62, 0.62, 0.66};
inline constexpr Colour kWhite{1, 1, 1};
inline constexpr Colour kMarker{0.90, 0.12, 0.10};

// `text` with every byte that is not part of valid UTF-8 replaced by U+FFFD,
// so that any file name can be shown.
std::string ValidUtf8(const std::string& text);

class Canvas {
 public:
  // Text sizes are given at font scale 1 and drawn `font_scale` times as
  // large; lines' widths, dashes and markers `line_scale` times.
  Canvas(cairo_t* cairo, Format format, double font_scale, double line_scale = 1);
  cairo_t* get() { return cairo_; }
  double Scaled(double size) const { return size * font_scale_; }
  double Stroke(double width) const { return width * line_scale_; }

  void Ink(const Colour& colour, double alpha = 1);

  enum class Align { kLeft, kCentre, kRight };
  // Text with its baseline at y; `middle` puts its middle there instead.
  void Text(double x, double y, const std::string& text, double size, Align align,
            bool middle = false, bool bold = false);
  // Text read from bottom to top, centred on (x, y).
  void UpwardText(double x, double y, const std::string& text, double size);
  double Width(const std::string& text, double size, bool bold = false);
  // The text, or its start and end around "…" where it is wider than `width`.
  std::string Fitted(const std::string& text, double size, double width, bool bold = false);
  // The text in lines no wider than `width`, broken at blanks; at most
  // `most` lines, the last shortened with "…" when more would be needed.
  std::vector<std::string> Wrapped(const std::string& text, double size, double width,
                                   std::size_t most = 1000, bool bold = false);

  void Line(double x1, double y1, double x2, double y2, double width);
  void DashedLine(double x1, double y1, double x2, double y2, double width, double on, double off);
  void Frame(const Box& box, double width);
  // A frame just outside the box, covering nothing of it: a map's squares stay whole.
  void FrameAround(const Box& box, double width);
  void Fill(const Box& box);
  // A map of columns x rows squares, colour (column, row) at [row * columns
  // + column], each square flat: an image scaled without smoothing, or in
  // SVG a rectangle each (viewers smooth an SVG's images as they like).
  void Squares(const Box& box, int columns, int rows, const std::vector<Rgb8>& colours);
  // An image stretched over the box with smoothing: a colour bar.
  void SmoothImage(const Box& box, int columns, int rows, const std::vector<Rgb8>& colours);

 private:
  void Image(const Box& box, int columns, int rows, const std::vector<Rgb8>& colours, bool smooth);
  void Font(double size, bool bold);

  cairo_t* cairo_;
  Format format_;
  double font_scale_;
  double line_scale_;
};

}  // namespace tools::figure
