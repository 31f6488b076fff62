/*
 * Shrinks a palette-coloured screen to a target size by averaging the source pixels under each
 * target pixel in linear light. FitLayout picks the target size; the Resampler constructor works
 * out the overlaps per axis and the palette's linear values once, and Row then combines them for
 * one target row at a time. FirstSourceRow and LastSourceRow expose the same overlaps, so a caller
 * can tell which target rows a source change touches.
 */
#include "platform/terminal/terminal_resample.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace platform::terminal {
namespace {

// The sRGB curve in both directions: a table for the 256 byte values, a computation for the way
// back, since averages can fall anywhere between. Half black and half white is 0.5 in linear light
// and comes back as 188, not 128.
struct LinearLight {
  std::array<float, 256> from_byte{};
  LinearLight() {
    for (int i = 0; i < 256; ++i) {
      const double c = i / 255.0;
      from_byte[static_cast<std::size_t>(i)] =
          static_cast<float>(c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
  }
  static std::uint8_t ToByte(double linear) {
    const double c =
        linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::clamp(std::lround(c * 255.0), 0L, 255L));
  }
};

const LinearLight& Linear() {
  static const LinearLight table;
  return table;
}

// The source pixels one target pixel covers along one axis, with the length
// of each overlap; lengths count in 1/target_size of a source pixel, so the
// lengths of one target pixel add up to source_size.

std::vector<Resampler::Cover> Covers(int source_size, int target_size) {
  std::vector<Resampler::Cover> covers(static_cast<std::size_t>(target_size));
  for (int i = 0; i < target_size; ++i) {
    // Source size 5 onto 2 pixels: the first spans 0 to 5 and gets lengths 2, 2, 1 from source
    // pixel 0; the second spans 5 to 10 and gets 1, 2, 2 from source pixel 2. Whole numbers keep
    // the sums exact.
    const long long start = static_cast<long long>(i) * source_size;
    const long long end = start + source_size;
    Resampler::Cover& cover = covers[static_cast<std::size_t>(i)];
    cover.first = static_cast<int>(start / target_size);
    for (long long s = cover.first; s * target_size < end; ++s) {
      const long long from = std::max(start, s * target_size);
      const long long to = std::min(end, (s + 1) * target_size);
      cover.lengths.push_back(static_cast<int>(to - from));
    }
  }
  return covers;
}

}  // namespace

Layout FitLayout(int source_width, int source_height, int columns, int rows) {
  Layout layout{source_width, source_height, source_width, source_height};
  const long long pixel_rows = 2LL * std::max(rows, 1);
  const long long cols = std::max(columns, 1);
  // A source that already fits is kept at its own size, never enlarged.
  if (cols >= source_width && pixel_rows >= source_height) return layout;
  // Compares the two scale factors without dividing, and the tighter side decides. For 640 x 480
  // in 80 columns and 23 rows, 80 * 480 exceeds 46 * 640, so the height becomes 46 and the width
  // 46 * 640 / 480 = 61.
  if (cols * source_height <= pixel_rows * source_width) {
    layout.width = static_cast<int>(cols);
    layout.height = static_cast<int>(cols * source_height / source_width);
  } else {
    layout.height = static_cast<int>(pixel_rows);
    layout.width = static_cast<int>(pixel_rows * source_width / source_height);
  }
  // Rounding down can reach 0 for a very flat or narrow source: 1000 x 3 in 80 columns gives
  // height 240 / 1000 = 0.
  layout.width = std::max(layout.width, 1);
  layout.height = std::max(layout.height, 1);
  return layout;
}

Resampler::Resampler(const Layout& layout, const Palette& palette)
    : layout_(layout),
      palette_(palette),
      exact_(layout.width == layout.source_width && layout.height == layout.source_height),
      across_(Covers(layout.source_width, layout.width)),
      down_(Covers(layout.source_height, layout.height)),
      area_(static_cast<double>(layout.source_width) * layout.source_height) {
  const LinearLight& linear = Linear();
  for (std::size_t c = 0; c < palette.size(); ++c) {
    light_[c] = {linear.from_byte[palette[c].r], linear.from_byte[palette[c].g],
                 linear.from_byte[palette[c].b]};
  }
}

int Resampler::FirstSourceRow(int y) const {
  return down_[static_cast<std::size_t>(y)].first;
}

int Resampler::LastSourceRow(int y) const {
  const Cover& rows = down_[static_cast<std::size_t>(y)];
  return rows.first + static_cast<int>(rows.lengths.size()) - 1;
}

// Writes layout_.width colours to out, which must have room for them; y must lie within the target
// height.
void Resampler::Row(const Framebuffer& screen, int y, Rgb* out) const {
  if (exact_) {
    // Pixel for pixel: nothing to average.
    for (int x = 0; x < layout_.width; ++x) out[x] = palette_[screen.At(x, y) & 0x0Fu];
    return;
  }
  const Cover& rows = down_[static_cast<std::size_t>(y)];
  for (int tx = 0; tx < layout_.width; ++tx) {
    const Cover& columns = across_[static_cast<std::size_t>(tx)];
    std::array<double, 3> sum{};
    const int first_colour = screen.At(columns.first, rows.first) & 0x0F;
    bool uniform = true;
    for (std::size_t dy = 0; dy < rows.lengths.size(); ++dy) {
      const int sy = rows.first + static_cast<int>(dy);
      for (std::size_t dx = 0; dx < columns.lengths.size(); ++dx) {
        const int colour = screen.At(columns.first + static_cast<int>(dx), sy) & 0x0F;
        uniform = uniform && colour == first_colour;
        // The weights of one target pixel add up to source width times source height, which is
        // area_, so dividing by it gives the average.
        const double weight = static_cast<double>(rows.lengths[dy]) * columns.lengths[dx];
        const auto& light = light_[static_cast<std::size_t>(colour)];
        for (std::size_t k = 0; k < 3; ++k) sum[k] += weight * light[k];
      }
    }
    // A single colour is passed on as its palette entry, so rounding on the way through linear
    // light cannot alter it, and the costly power function is spared.
    out[tx] = uniform
                  ? palette_[static_cast<std::size_t>(first_colour)]
                  : Rgb{LinearLight::ToByte(sum[0] / area_), LinearLight::ToByte(sum[1] / area_),
                        LinearLight::ToByte(sum[2] / area_)};
  }
}

std::vector<Rgb> Resample(const Framebuffer& screen, const Palette& palette, const Layout& layout) {
  std::vector<Rgb> out(static_cast<std::size_t>(layout.width) *
                       static_cast<std::size_t>(layout.height));
  const Resampler resampler(layout, palette);
  for (int y = 0; y < layout.height; ++y) {
    resampler.Row(
        screen, y,
        out.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(layout.width));
  }
  return out;
}

}  // namespace platform::terminal
