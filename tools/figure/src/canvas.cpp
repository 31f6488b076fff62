/*
 * Turns the figure's drawing requests into cairo calls: text is repaired to valid UTF-8, measured
 * and shortened or wrapped, and shapes and colour grids are painted. Colour, font and dash pattern
 * live in the cairo context, so a caller sets the ink first and the text and shapes that follow
 * use it. Width is the base of the text methods: alignment, Fitted and Wrapped measure through it,
 * in units that already include the font scale. Colour grids go out as one scaled image, or in SVG
 * as rectangles grouped by colour.
 */
#include "canvas.h"

#include <cmath>
#include <cstdint>
#include <map>
#include <numbers>

namespace tools::figure {

namespace {

// kTextHeight in figure.h is measured from this font, so the two must change together.
constexpr const char* kFont = "DejaVu Sans";
constexpr const char* kEllipsis = "…";

// The length of the UTF-8 sequence that starts at `at`, or 0 if none does.
std::size_t SequenceLength(const std::string& text, std::size_t at) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(at);
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead < 0x80) return 1;
  // C0 and C1 could only start overlong forms and F5 upwards only values beyond Unicode, so they
  // fall through to 0, as does a continuation byte (80 to BF) found where a character should
  // start.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is rejected before its missing bytes are read.
  if (at + length > text.size()) return 0;
  for (std::size_t k = 1; k < length; ++k) {
    if ((byte(at + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + k) & 0x3Fu);
  }
  // Overlong forms, surrogates and values beyond Unicode are not characters.
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  // kLeast is indexed by the sequence's length. E0 80 AF decodes to 0x2F, below the 0x800 that
  // three bytes must reach, so it is refused.
  if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  return length;
}

// The places where characters start, and the end.
std::vector<std::size_t> CharacterStarts(const std::string& text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size();) {
    starts.push_back(at);
    // A byte that starts no character counts as one by itself, so the loop always moves on.
    at += std::max<std::size_t>(SequenceLength(text, at), 1);
  }
  // With the end included, the size is one more than the number of characters, and an empty text
  // gives just {0}.
  starts.push_back(text.size());
  return starts;
}

}  // namespace

std::string ValidUtf8(const std::string& text) {
  std::string valid;
  valid.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = SequenceLength(text, at);
    if (length == 0) {
      valid += "\xEF\xBF\xBD";
      // Only one byte is skipped, so good characters right after a bad byte survive. The
      // replacement is itself valid, so repairing a text twice changes nothing.
      ++at;
    } else {
      valid.append(text, at, length);
      at += length;
    }
  }
  return valid;
}

Canvas::Canvas(cairo_t* cairo, Format format, double font_scale, double line_scale)
    : cairo_(cairo), format_(format), font_scale_(font_scale), line_scale_(line_scale) {
  Font(10, false);
}

void Canvas::Font(double size, bool bold) {
  cairo_select_font_face(cairo_, kFont, CAIRO_FONT_SLANT_NORMAL,
                         bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cairo_, Scaled(size));
}

void Canvas::Ink(const Colour& colour, double alpha) {
  cairo_set_source_rgba(cairo_, colour.red, colour.green, colour.blue, alpha);
}

double Canvas::Width(const std::string& text, double size, bool bold) {
  Font(size, bold);
  cairo_text_extents_t extents;
  cairo_text_extents(cairo_, ValidUtf8(text).c_str(), &extents);
  // The advance rather than the inked extent: blanks at the ends count too.
  return extents.x_advance;
}

void Canvas::Text(double x, double y, const std::string& text, double size, Align align,
                  bool middle, bool bold) {
  const std::string shown = ValidUtf8(text);
  // Besides measuring, this leaves the font selected at the size and weight that cairo_show_text
  // needs below.
  const double width = Width(shown, size, bold);
  double left = x;
  if (align == Align::kCentre) left -= width / 2;
  if (align == Align::kRight) left -= width;
  // y grows downwards, so the baseline moves below y to centre the letters on it: by 3.6 units for
  // size 10 at font scale 1.
  cairo_move_to(cairo_, left, middle ? y + Scaled(size) * 0.36 : y);
  cairo_show_text(cairo_, shown.c_str());
}

void Canvas::UpwardText(double x, double y, const std::string& text, double size) {
  cairo_save(cairo_);
  cairo_translate(cairo_, x, y);
  // A negative angle turns anticlockwise here, as y points down. The text is then set around the
  // moved origin.
  cairo_rotate(cairo_, -std::numbers::pi / 2);
  Text(0, 0, text, size, Align::kCentre, true);
  cairo_restore(cairo_);
}

std::string Canvas::Fitted(const std::string& text, double size, double width, bool bold) {
  std::string shown = ValidUtf8(text);
  if (Width(shown, size, bold) <= width) return shown;
  // Keep as much of both ends as fits: a file's name and its ending both tell.
  const std::vector<std::size_t> starts = CharacterStarts(shown);
  const std::size_t characters = starts.size() - 1;
  // Starts at one character fewer than the whole and tries each count down to 0, so the first
  // candidate that fits keeps the most. Cuts fall only on character starts.
  for (std::size_t kept = characters; kept-- > 0;) {
    // The start gets the odd character: with 5 kept of "barrier.txt", head is 3 and tail 2, giving
    // "bar…xt".
    const std::size_t head = (kept + 1) / 2;
    const std::size_t tail = kept - head;
    std::string candidate = shown.substr(0, starts[head]);
    candidate += kEllipsis;
    candidate += shown.substr(starts[characters - tail]);
    if (Width(candidate, size, bold) <= width) return candidate;
  }
  // Reached when even the ellipsis is too wide, so the result can exceed `width`.
  return kEllipsis;
}

std::vector<std::string> Canvas::Wrapped(const std::string& text, double size, double width,
                                         std::size_t most, bool bold) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  const std::string shown = ValidUtf8(text);
  while (at < shown.size()) {
    std::size_t blank = shown.find(' ', at);
    if (blank == std::string::npos) blank = shown.size();
    const std::string word = shown.substr(at, blank - at);
    at = blank + 1;
    std::string longer = line;
    if (!longer.empty()) longer += ' ';
    longer += word;
    // A word too wide for any line still gets one of its own, without an empty line before it.
    if (!line.empty() && Width(longer, size, bold) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  if (lines.size() > most) {
    lines.resize(most);
    // The added dots mark the dropped lines even where the last kept line would have fitted as it
    // was.
    lines.back() = Fitted(lines.back() + " " + kEllipsis + kEllipsis, size, width, bold);
  }
  // Lines of several words fit already and pass unchanged; this shortens single words wider than
  // the line.
  for (std::string& fitted : lines) fitted = Fitted(fitted, size, width, bold);
  return lines;
}

void Canvas::Line(double x1, double y1, double x2, double y2, double width) {
  cairo_move_to(cairo_, x1, y1);
  cairo_line_to(cairo_, x2, y2);
  cairo_set_line_width(cairo_, Stroke(width));
  cairo_stroke(cairo_);
}

void Canvas::DashedLine(double x1, double y1, double x2, double y2, double width, double on,
                        double off) {
  const double dashes[] = {Stroke(on), Stroke(off)};
  cairo_set_dash(cairo_, dashes, 2, 0);
  Line(x1, y1, x2, y2, width);
  // The dash pattern stays in the context, so it is cleared or later lines and frames would be
  // dashed too.
  cairo_set_dash(cairo_, nullptr, 0, 0);
}

void Canvas::Frame(const Box& box, double width) {
  cairo_rectangle(cairo_, box.x, box.y, box.width, box.height);
  cairo_set_line_width(cairo_, Stroke(width));
  cairo_stroke(cairo_);
}

void Canvas::FrameAround(const Box& box, double width) {
  // A hair apart: an SVG's coordinates are kept to 1/256 of a unit, and the
  // frame's smoothed edge must not reach the squares.
  const double out = Stroke(width) / 2 + 0.05;
  Frame({box.x - out, box.y - out, box.width + 2 * out, box.height + 2 * out}, width);
}

void Canvas::Fill(const Box& box) {
  cairo_rectangle(cairo_, box.x, box.y, box.width, box.height);
  cairo_fill(cairo_);
}

void Canvas::Image(const Box& box, int columns, int rows, const std::vector<Rgb8>& colours,
                   bool smooth) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, columns, rows);
  const int stride = cairo_image_surface_get_stride(image);
  unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < rows; ++y) {
    // The stride is in bytes and may include padding, so each row's start is computed from it and
    // not from the column count.
    auto* row = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int x = 0; x < columns; ++x) {
      const Rgb8& c = colours[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                              static_cast<std::size_t>(x)];
      row[x] = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    }
  }
  // The pixels were written behind cairo's back; it must be told before it uses the image.
  cairo_surface_mark_dirty(image);
  cairo_save(cairo_);
  cairo_rectangle(cairo_, box.x, box.y, box.width, box.height);
  cairo_clip(cairo_);
  cairo_translate(cairo_, box.x, box.y);
  // After this one image pixel is one unit: 100 columns in a box 300 wide are drawn 3 units each.
  cairo_scale(cairo_, box.width / columns, box.height / rows);
  cairo_set_source_surface(cairo_, image, 0, 0);
  // Filter and extend belong to the source pattern, so they can only be set once the image is the
  // source.
  cairo_pattern_set_filter(cairo_get_source(cairo_),
                           smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
  // Repeats the edge pixels outwards, so smoothing does not fade the border into transparency; the
  // clip keeps the repeats inside the box.
  cairo_pattern_set_extend(cairo_get_source(cairo_), CAIRO_EXTEND_PAD);
  cairo_paint(cairo_);
  cairo_restore(cairo_);
  cairo_surface_destroy(image);
}

void Canvas::SmoothImage(const Box& box, int columns, int rows, const std::vector<Rgb8>& colours) {
  Image(box, columns, rows, colours, true);
}

void Canvas::Squares(const Box& box, int columns, int rows, const std::vector<Rgb8>& colours) {
  if (format_ != Format::kSvg) {
    Image(box, columns, rows, colours, false);
    return;
  }
  // One path per colour, each run of equal squares along a row a rectangle
  // of it. The even-odd rule (the same fill, for rectangles that do not
  // overlap) marks these paths, so the finished SVG can ask for crisp edges
  // on them alone.
  const double width = box.width / columns;
  const double height = box.height / rows;
  struct Run {
    int column, row, length;
  };
  std::map<std::uint32_t, std::vector<Run>> by_colour;
  const auto rgb_at = [&](int column, int row) {
    const Rgb8& c = colours[static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
                            static_cast<std::size_t>(column)];
    return (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
  };
  for (int row = 0; row < rows; ++row) {
    for (int column = 0; column < columns;) {
      const std::uint32_t rgb = rgb_at(column, row);
      int length = 1;
      while (column + length < columns && rgb_at(column + length, row) == rgb) ++length;
      // Runs end at the row's end: a row of red, red, blue gives a red run of length 2 at column 0
      // and a blue one of length 1 at column 2.
      by_colour[rgb].push_back({column, row, length});
      column += length;
    }
  }
  // The even-odd rule must not outlast this method, since CrispSquares in figure.cpp takes every
  // even-odd fill for map squares.
  cairo_save(cairo_);
  cairo_set_fill_rule(cairo_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_NONE);
  for (const auto& [rgb, runs] : by_colour) {
    cairo_set_source_rgb(cairo_, (rgb >> 16) / 255.0, ((rgb >> 8) & 255) / 255.0,
                         (rgb & 255) / 255.0);
    for (const Run& run : runs) {
      cairo_rectangle(cairo_, box.x + run.column * width, box.y + run.row * height,
                      run.length * width, height);
    }
    // One fill paints all the rectangles of this colour and clears the path for the next.
    cairo_fill(cairo_);
  }
  cairo_restore(cairo_);
}

}  // namespace tools::figure
