#include "platform/terminal/terminal_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string_view>

namespace platform::terminal {
namespace {

constexpr std::string_view kUpperHalfBlock = "\xE2\x96\x80";  // U+2580
constexpr std::string_view kSaveCursor =
    "\x1b"
    "7";
constexpr std::string_view kRestoreCursor =
    "\x1b"
    "8";
constexpr std::string_view kResetColours = "\x1b[0m";
constexpr std::string_view kHideCursor = "\x1b[?25l";
constexpr std::string_view kShowCursor = "\x1b[?25h";
constexpr std::string_view kEraseBelow = "\x1b[J";

// The ANSI colours in the standard 16-colour palette's shades, in ANSI order.
constexpr std::array<Rgb, 16> kAnsiColours = {{{0x00, 0x00, 0x00},
                                               {0xAA, 0x00, 0x00},
                                               {0x00, 0xAA, 0x00},
                                               {0xAA, 0x55, 0x00},
                                               {0x00, 0x00, 0xAA},
                                               {0xAA, 0x00, 0xAA},
                                               {0x00, 0xAA, 0xAA},
                                               {0xAA, 0xAA, 0xAA},
                                               {0x55, 0x55, 0x55},
                                               {0xFF, 0x55, 0x55},
                                               {0x55, 0xFF, 0x55},
                                               {0xFF, 0xFF, 0x55},
                                               {0x55, 0x55, 0xFF},
                                               {0xFF, 0x55, 0xFF},
                                               {0x55, 0xFF, 0xFF},
                                               {0xFF, 0xFF, 0xFF}}};

constexpr std::array<int, 6> kCubeLevels = {0, 95, 135, 175, 215, 255};

int Distance(Rgb a, Rgb b) {
  const int dr = a.r - b.r;
  const int dg = a.g - b.g;
  const int db = a.b - b.b;
  return dr * dr + dg * dg + db * db;
}

int NearestCubeStep(int value) {
  int best = 0;
  for (int i = 1; i < 6; ++i) {
    if (std::abs(kCubeLevels[static_cast<std::size_t>(i)] - value) <
        std::abs(kCubeLevels[static_cast<std::size_t>(best)] - value)) {
      best = i;
    }
  }
  return best;
}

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

void AppendNumber(std::string& out, int value) {
  char digits[12];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value > 0);
  while (n > 0) out += digits[--n];
}

void AppendCsi(std::string& out, int count, char final_byte) {
  out += "\x1b[";
  AppendNumber(out, count);
  out += final_byte;
}

}  // namespace

ColourMode ColourModeFor(const char* colorterm, const char* term) {
  if (colorterm != nullptr &&
      (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0)) {
    return ColourMode::kTrueColour;
  }
  if (term != nullptr) {
    const std::string_view name(term);
    if (name.ends_with("-direct")) return ColourMode::kTrueColour;
    if (name.find("256color") != std::string_view::npos) return ColourMode::k256;
  }
  return ColourMode::k16;
}

int Nearest256(Rgb rgb) {
  const int r = NearestCubeStep(rgb.r);
  const int g = NearestCubeStep(rgb.g);
  const int b = NearestCubeStep(rgb.b);
  const Rgb cube{static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(r)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(g)]),
                 static_cast<std::uint8_t>(kCubeLevels[static_cast<std::size_t>(b)])};
  // The grey ramp 232..255 runs 8, 18, ..., 238.
  const int mean = (rgb.r + rgb.g + rgb.b) / 3;
  const int step = std::clamp((mean - 8 + 5) / 10, 0, 23);
  const auto level = static_cast<std::uint8_t>(8 + 10 * step);
  const Rgb grey{level, level, level};
  const int cube_index = 16 + 36 * r + 6 * g + b;
  return Distance(rgb, grey) < Distance(rgb, cube) ? 232 + step : cube_index;
}

int Nearest16(Rgb rgb) {
  int best = 0;
  for (int i = 1; i < 16; ++i) {
    if (Distance(rgb, kAnsiColours[static_cast<std::size_t>(i)]) <
        Distance(rgb, kAnsiColours[static_cast<std::size_t>(best)])) {
      best = i;
    }
  }
  return best;
}

Layout FitLayout(int source_width, int source_height, int columns, int rows) {
  Layout layout{source_width, source_height, source_width, source_height};
  const long long pixel_rows = 2LL * std::max(rows, 1);
  const long long cols = std::max(columns, 1);
  if (cols >= source_width && pixel_rows >= source_height) return layout;
  if (cols * source_height <= pixel_rows * source_width) {
    layout.width = static_cast<int>(cols);
    layout.height = static_cast<int>(cols * source_height / source_width);
  } else {
    layout.height = static_cast<int>(pixel_rows);
    layout.width = static_cast<int>(pixel_rows * source_width / source_height);
  }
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
        const double weight = static_cast<double>(rows.lengths[dy]) * columns.lengths[dx];
        const auto& light = light_[static_cast<std::size_t>(colour)];
        for (std::size_t k = 0; k < 3; ++k) sum[k] += weight * light[k];
      }
    }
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

std::uint32_t Picture::Code(Rgb rgb) const {
  if (mode_ == ColourMode::kTrueColour) {
    return static_cast<std::uint32_t>(rgb.r) << 16 | static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
  }
  // A picture holds few distinct colours: remember the last ones looked up.
  const std::uint32_t key = 1u << 24 | static_cast<std::uint32_t>(rgb.r) << 16 |
                            static_cast<std::uint32_t>(rgb.g) << 8 | rgb.b;
  CodeCacheEntry& entry = code_cache_[(key * 2654435761u) >> (32 - kCodeCacheBits)];
  if (entry.key == key) return entry.code;
  entry.key = key;
  entry.code = mode_ == ColourMode::k256 ? static_cast<std::uint32_t>(Nearest256(rgb))
                                         : static_cast<std::uint32_t>(Nearest16(rgb));
  return entry.code;
}

void Picture::AppendColours(std::string& out, std::uint32_t fg, std::uint32_t bg, bool set_fg,
                            bool set_bg) const {
  if (!set_fg && !set_bg) return;
  out += "\x1b[";
  const auto part = [&](std::uint32_t code, bool background) {
    const int value = static_cast<int>(code);
    switch (mode_) {
      case ColourMode::kTrueColour:
        out += background ? "48;2;" : "38;2;";
        AppendNumber(out, value >> 16);
        out += ';';
        AppendNumber(out, (value >> 8) & 0xFF);
        out += ';';
        AppendNumber(out, value & 0xFF);
        return;
      case ColourMode::k256:
        out += background ? "48;5;" : "38;5;";
        AppendNumber(out, value);
        return;
      case ColourMode::k16:
        AppendNumber(
            out, (value < 8 ? (background ? 40 : 30) : (background ? 100 - 8 : 90 - 8)) + value);
        return;
    }
  };
  if (set_fg) part(fg, false);
  if (set_fg && set_bg) out += ';';
  if (set_bg) part(bg, true);
  out += 'm';
}

std::string Picture::Frame(const Framebuffer& screen, const Palette& palette, int columns, int rows,
                           bool changed) {
  std::string out;
  const bool new_size = columns != columns_ || rows != rows_;
  if (shown_ && !changed && !new_size) return out;
  if (!shown_ && !changed && !rows_shown_.empty()) return out;  // left, and nothing new since
  if (!shown_ || new_size) StartPicture(out, screen, columns, rows);

  const Resampler resampler(layout_, palette);
  const std::vector<bool> source_changed = TakeChangedSourceRows(screen, palette);
  // A character row whose pixels read none of the changed source rows
  // cannot have changed.
  const auto reads_change = [&](int target_row) {
    if (target_row >= layout_.height) return false;
    for (int y = resampler.FirstSourceRow(target_row); y <= resampler.LastSourceRow(target_row);
         ++y) {
      if (source_changed[static_cast<std::size_t>(y)]) return true;
    }
    return false;
  };

  int cursor_row = layout_.rows() - 1;
  bool wrote = false;
  Row row(2 * static_cast<std::size_t>(layout_.width));
  for (int r = 0; r < layout_.rows(); ++r) {
    Row& shown = rows_shown_[static_cast<std::size_t>(r)];
    if (!shown.empty() && !reads_change(2 * r) && !reads_change(2 * r + 1)) continue;
    ColourRow(screen, palette, resampler, r, row);
    int first = 0;
    int last = layout_.width - 1;
    if (!shown.empty() && !ChangedSpan(shown, row, first, last)) continue;
    MoveCursor(out, cursor_row, r, first);
    cursor_row = r;
    AppendSpan(out, row, first, last);
    shown = row;
    wrote = true;
  }
  if (wrote) {
    out += kResetColours;
    out += kRestoreCursor;
  }
  return out;
}

void Picture::StartPicture(std::string& out, const Framebuffer& screen, int columns, int rows) {
  if (shown_) {
    // Back to where the old picture began, and clear it away.
    out += kRestoreCursor;
    if (layout_.rows() > 1) AppendCsi(out, layout_.rows() - 1, 'A');
    out += '\r';
    out += kEraseBelow;
  }
  layout_ = FitLayout(std::min(screen.width(), area_width_),
                      std::min(screen.height(), area_height_), columns, rows);
  columns_ = columns;
  rows_ = rows;
  // Room for the picture from the cursor's line down; the terminal
  // scrolls as much as it must.
  out += '\r';
  out.append(static_cast<std::size_t>(layout_.rows() - 1), '\n');
  out += kSaveCursor;
  out += kHideCursor;
  rows_shown_.assign(static_cast<std::size_t>(layout_.rows()), Row{});
  shown_ = true;
}

std::vector<bool> Picture::TakeChangedSourceRows(const Framebuffer& screen,
                                                 const Palette& palette) {
  const auto source_width = static_cast<std::size_t>(layout_.source_width);
  const std::size_t source_size = source_width * static_cast<std::size_t>(layout_.source_height);
  const bool everything = last_source_.size() != source_size || palette != last_palette_;
  last_source_.resize(source_size);
  last_palette_ = palette;
  std::vector<bool> source_changed(static_cast<std::size_t>(layout_.source_height), everything);
  // The source area lies within the screen (FitLayout was given no more).
  for (int y = 0; y < layout_.source_height; ++y) {
    std::uint8_t* kept = last_source_.data() + static_cast<std::size_t>(y) * source_width;
    const std::uint8_t* now = screen.Row(y);
    if (everything || std::memcmp(kept, now, source_width) != 0) {
      std::memcpy(kept, now, source_width);
      source_changed[static_cast<std::size_t>(y)] = true;
    }
  }
  return source_changed;
}

void Picture::ColourRow(const Framebuffer& screen, const Palette& palette,
                        const Resampler& resampler, int r, Row& row) const {
  std::vector<Rgb> top(static_cast<std::size_t>(layout_.width));
  std::vector<Rgb> bottom(static_cast<std::size_t>(layout_.width), palette[0]);
  resampler.Row(screen, 2 * r, top.data());
  if (2 * r + 1 < layout_.height) resampler.Row(screen, 2 * r + 1, bottom.data());
  for (int x = 0; x < layout_.width; ++x) {
    row[2 * static_cast<std::size_t>(x)] = Code(top[static_cast<std::size_t>(x)]);
    row[2 * static_cast<std::size_t>(x) + 1] = Code(bottom[static_cast<std::size_t>(x)]);
  }
}

bool Picture::ChangedSpan(const Row& shown, const Row& row, int& first, int& last) {
  const auto same = [&](int x) {
    const auto cell = 2 * static_cast<std::size_t>(x);
    return shown[cell] == row[cell] && shown[cell + 1] == row[cell + 1];
  };
  while (first <= last && same(first)) ++first;
  if (first > last) return false;
  while (same(last)) --last;
  return true;
}

void Picture::MoveCursor(std::string& out, int from_row, int to_row, int column) {
  if (to_row < from_row) AppendCsi(out, from_row - to_row, 'A');
  if (to_row > from_row) AppendCsi(out, to_row - from_row, 'B');
  out += '\r';
  if (column > 0) AppendCsi(out, column, 'C');
}

void Picture::AppendSpan(std::string& out, const Row& row, int first, int last) const {
  bool fg_known = false;
  bool bg_known = false;
  std::uint32_t fg = 0;
  std::uint32_t bg = 0;
  for (int x = first; x <= last; ++x) {
    const std::uint32_t top = row[2 * static_cast<std::size_t>(x)];
    const std::uint32_t bottom = row[2 * static_cast<std::size_t>(x) + 1];
    if (top == bottom) {
      // A blank in the background colour paints both halves.
      const bool set_bg = !bg_known || bg != top;
      AppendColours(out, 0, top, false, set_bg);
      bg = top;
      bg_known = true;
      out += ' ';
    } else {
      const bool set_fg = !fg_known || fg != top;
      const bool set_bg = !bg_known || bg != bottom;
      AppendColours(out, top, bottom, set_fg, set_bg);
      fg = top;
      bg = bottom;
      fg_known = bg_known = true;
      out += kUpperHalfBlock;
    }
  }
}

std::string Picture::Leave() {
  if (!shown_) return {};
  shown_ = false;
  std::string out;
  out += kRestoreCursor;
  out += kResetColours;
  out += "\r\n";
  out += kShowCursor;
  return out;
}

}  // namespace platform::terminal
