// A figure from its parts: the panels in the layout's boxes, on a cairo
// surface of the file's kind, and the file's bytes.
#include "tools/figure/figure.h"

#include <cairo-pdf.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "canvas.h"
#include "layout_rules.h"
#include "parts.h"
#include "platform/framebuffer/png.h"

namespace tools::figure {

namespace {

void DrawSweepPanel(Canvas& canvas, const Figure& figure, const Layout& layout, std::size_t k,
                    const ColourScale& scale) {
  const RunMap& run = figure.runs[k];
  const Box& map = layout.maps[k];
  const std::size_t columns = std::max<std::size_t>(
      1, static_cast<std::size_t>(
             std::count_if(layout.maps.begin(), layout.maps.end(),
                           [&](const Box& other) { return other.y == layout.maps.front().y; })));
  const bool first_column = k % columns == 0;
  const bool last_row = k + columns >= layout.maps.size();
  DrawMap(canvas, map, run, scale, figure.colormap, {first_column, last_row, false});
  const bool thumbs = k < layout.barriers.size();
  const double fresnel = ::field::FresnelNumber(run.aperture, run.wavelength, run.distance);
  const std::string caption = figure.sweep_over == SweepOver::kPresets
                                  ? run.caption + ", n = " + std::to_string(run.open_cells) +
                                        " · N_F " + ThreeDigits(fresnel)
                              : figure.sweep_over == SweepOver::kPhase
                                  ? run.caption
                                  : run.caption + " · N_F " + ThreeDigits(fresnel);
  Box room = layout.captions[k];
  if (thumbs) {
    room.x = layout.barriers[k].x;
    room.width = map.Right() - room.x;
    DrawAperture(canvas, layout.barriers[k], run.aperture, false);
  }
  // Where the Fresnel number would not fit, the panel's own value alone,
  // whole: the title's range and the notes still define it.
  const bool whole = canvas.Width(caption, kSmallestText) <= room.width;
  DrawCaption(canvas, room, whole ? caption : run.caption, kSmallestText);
  if (run.open_cells == 0) {
    canvas.Ink({0.75, 0.75, 0.78});
    canvas.Text(map.x + map.width / 2, map.y + map.height / 2, "no open cell", kSmallestText,
                Canvas::Align::kCentre, true);
  }
}

void DrawRunPanels(Canvas& canvas, const Figure& figure, const Layout& layout,
                   const ColourScale& scale) {
  for (std::size_t k = 0; k < figure.runs.size(); ++k) {
    const RunMap& run = figure.runs[k];
    const std::string letter = figure.kind == Kind::kCompare ? (k == 0 ? "A: " : "B: ") : "";
    const bool single = figure.kind == Kind::kSingle;
    DrawAperture(canvas, layout.barriers[k], run.aperture, single);
    Box aperture_caption = layout.barriers[k];
    aperture_caption.y -= canvas.Scaled(kCaptionRoom);
    // Beside each other, a compare figure's barriers share their gap; a
    // single figure's caption may also use the room of the axis below it.
    aperture_caption.width += kPanelGap - 4;
    if (single) {
      aperture_caption.x -= canvas.Scaled(kAxisRoom) - 4;
      aperture_caption.width += canvas.Scaled(kAxisRoom) - 4;
    }
    DrawCaption(canvas, aperture_caption,
                single ? run.name + ", " + Plural(run.open_cells, "open cell", "open cells")
                       : letter + run.name);
    DrawMap(canvas, layout.maps[k], run, scale, figure.colormap, {true, true, k == 0});
    DrawCaption(canvas, layout.captions[k], letter + MapCaption(figure.model, figure.weights));
    if (figure.profile) MarkProfile(canvas, layout.maps[k], *figure.profile);
  }
}

void Draw(Canvas& canvas, const Figure& figure, const Shape& shape, const Layout& layout) {
  canvas.Ink(kWhite);
  cairo_paint(canvas.get());
  DrawHeader(canvas, figure, layout);

  std::vector<const std::vector<double>*> fields;
  std::vector<int> open_cells;
  for (const RunMap& run : figure.runs) {
    fields.push_back(&run.field);
    open_cells.push_back(run.open_cells);
  }
  const ColourScale scale = ScaleOf(figure.contrast, fields, open_cells);
  if (figure.kind == Kind::kSweep) {
    for (std::size_t k = 0; k < figure.runs.size(); ++k) {
      DrawSweepPanel(canvas, figure, layout, k, scale);
    }
  } else {
    DrawRunPanels(canvas, figure, layout, scale);
  }
  const std::string quantity = QuantityName(figure.model, figure.weights);
  DrawMapBar(canvas, layout.colour_bars[0], scale, figure.colormap, quantity);
  if (layout.difference) {
    DrawDifference(canvas, *layout.difference, layout.colour_bars[1], figure.runs[0],
                   figure.runs[1], scale, quantity);
    Box caption = *layout.difference;
    caption.y -= canvas.Scaled(kCaptionRoom);
    DrawCaption(canvas, caption, "difference A − B");
  }
  if (layout.profile) {
    DrawProfile(canvas, *layout.profile, figure, layout.legend_rows, LegendPerRow(figure.page));
  }
  DrawNotes(canvas, shape, layout);
}

// cairo's write callback for SVG and PDF. It may be called many times, with `closure` the string
// handed to SurfaceFor, so it appends and must not replace.
cairo_status_t AppendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

// The maps' squares are the SVG's only even-odd fills (Canvas::Squares):
// drawn with crisp edges, so that no viewer blends neighbouring squares.
// Copied in one pass: inserting in place moves the rest of the file at each
// of the thousands of marks, time that grows with the square of its size.
std::string CrispSquares(const std::string& svg) {
  // The text must match what cairo's SVG writer emits, character for character; without a match
  // the file passes through unchanged.
  const std::string_view mark = "fill-rule:evenodd;";
  const std::string_view crisp = "shape-rendering:crispEdges;";
  std::string marked;
  marked.reserve(svg.size() + svg.size() / 8);
  std::size_t copied = 0;
  for (std::size_t at = svg.find(mark); at != std::string::npos; at = svg.find(mark, at + 1)) {
    marked.append(svg, copied, at - copied);
    marked.append(crisp);
    // The mark itself is not copied yet: it goes out with the next stretch, so the crisp style
    // ends up directly in front of it.
    copied = at;
  }
  marked.append(svg, copied);
  return marked;
}

// The image as a PNG, through the screen's PNG writer. Its pixels are
// packed to RGB in place, the image's own memory holding them: a copy would
// take three quarters as much again as the image (400 MB for the widest
// figure). Each pixel is read before any byte it occupies is written, as
// the packed place of a byte is never after its place in the image. The
// image is spent after this.
std::string EncodePng(cairo_surface_t* image) {
  const int width = cairo_image_surface_get_width(image);
  const int height = cairo_image_surface_get_height(image);
  const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(image));
  unsigned char* const data = cairo_image_surface_get_data(image);
  std::size_t at = 0;
  for (int y = 0; y < height; ++y) {
    const unsigned char* const row = data + static_cast<std::size_t>(y) * stride;
    for (int x = 0; x < width; ++x) {
      std::uint32_t pixel = 0;
      std::memcpy(&pixel, row + static_cast<std::size_t>(x) * 4, sizeof pixel);
      data[at++] = static_cast<std::uint8_t>(pixel >> 16);
      data[at++] = static_cast<std::uint8_t>(pixel >> 8);
      data[at++] = static_cast<std::uint8_t>(pixel);
    }
  }
  std::string bytes;
  if (const int error = platform::EncodeRgbPng(width, height, {data, at}, bytes); error != 0) {
    throw std::runtime_error(error == ENOMEM ? "out of memory" : std::strerror(error));
  }
  return bytes;
}

// What a PNG figure's image takes, for the message when it cannot be had.
std::string OutOfMemoryFor(const Layout& layout) {
  const double megabytes = 4.0 * layout.pixel_width * layout.pixel_height / 1e6;
  return "out of memory: a figure of " + std::to_string(layout.pixel_width) + " x " +
         std::to_string(layout.pixel_height) + " pixels needs about " +
         std::to_string(static_cast<long>(std::ceil(megabytes))) + " MB";
}

// cairo and fontconfig keep their font caches for the life of the process;
// given back at its end, so that a leak checker sees only real leaks.
void ReleaseFontCaches() {
  // cairo goes first because its cached fonts hold fontconfig objects, which FcFini expects to
  // have been given back.
  cairo_debug_reset_static_data();
  FcFini();
}

struct SurfaceDeleter {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};

std::unique_ptr<cairo_surface_t, SurfaceDeleter> SurfaceFor(Format format, const Layout& layout,
                                                            std::string& bytes) {
  std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface;
  switch (format) {
    case Format::kPng:
      surface.reset(
          cairo_image_surface_create(CAIRO_FORMAT_RGB24, layout.pixel_width, layout.pixel_height));
      if (cairo_surface_status(surface.get()) == CAIRO_STATUS_NO_MEMORY) {
        throw std::runtime_error(OutOfMemoryFor(layout));
      }
      cairo_surface_set_device_scale(surface.get(), layout.pixels_per_unit, layout.pixels_per_unit);
      break;
    case Format::kSvg:
      surface.reset(
          cairo_svg_surface_create_for_stream(AppendBytes, &bytes, layout.width, layout.height));
      break;
    case Format::kPdf:
      surface.reset(
          cairo_pdf_surface_create_for_stream(AppendBytes, &bytes, layout.width, layout.height));
      break;
  }
  return surface;
}

}  // namespace

std::string DrawFigure(const Figure& figure) {
  const std::size_t needed = figure.kind == Kind::kCompare ? 2 : 1;
  if (figure.runs.size() < needed || (figure.kind == Kind::kSingle && figure.runs.size() != 1) ||
      (figure.kind == Kind::kCompare && figure.runs.size() != 2) ||
      figure.runs.size() > static_cast<std::size_t>(kLargestSweep) ||
      !(figure.font_scale >= kSmallestFontScale && figure.font_scale <= kLargestFontScale)) {
    throw std::invalid_argument("a figure's runs do not match its kind");
  }
  static const bool release_at_exit = std::atexit(ReleaseFontCaches) == 0;
  (void)release_at_exit;
  // The shape once: its remarks look at every run's values.
  const Shape shape = ShapeOf(figure);
  const Layout layout = PlanLayout(shape);
  std::string bytes;
  auto surface = SurfaceFor(figure.format, layout, bytes);
  {
    std::unique_ptr<cairo_t, ContextDeleter> cairo(cairo_create(surface.get()));
    Canvas canvas(cairo.get(), figure.format, layout.font_scale, layout.line_scale);
    Draw(canvas, figure, shape, layout);
    if (cairo_status(cairo.get()) != CAIRO_STATUS_SUCCESS) {
      throw std::runtime_error(cairo_status_to_string(cairo_status(cairo.get())));
    }
  }
  if (figure.format == Format::kPng) {
    cairo_surface_flush(surface.get());
    bytes = EncodePng(surface.get());
  }
  cairo_surface_finish(surface.get());
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    throw std::runtime_error(cairo_status_to_string(cairo_surface_status(surface.get())));
  }
  surface.reset();
  if (figure.format == Format::kSvg) bytes = CrispSquares(bytes);
  return bytes;
}

}  // namespace tools::figure
