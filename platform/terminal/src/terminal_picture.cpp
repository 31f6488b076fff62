/*
 * Draws a framebuffer with coloured characters, two pixels stacked in a cell, and sends just what
 * differs from the picture already shown. Frame starts a picture when none is shown or the size
 * changes, finds the source rows that changed, recolours the character rows that read them and
 * writes the span of cells that differs. Two memories must stay in step with the screen:
 * last_source_ holds the pixels last seen, rows_shown_ the colour codes last written. Cursor moves
 * count from the saved position on the picture's last row, where a frame that wrote something
 * ends.
 */
#include "platform/terminal/terminal_picture.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "terminal_escapes.h"

namespace platform::terminal {

// The number a cell's colour is compared and written by: packed RGB in true colour, otherwise the
// index of the nearest terminal colour. Bit 24 of the cache key is set so that black does not have
// key 0, which a zeroed entry would match. Two colours that share a slot just overwrite each
// other.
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
  // Without parameters the sequence would be ESC [ m, which resets the colours.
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
        // Codes 0 to 7 count from 30 or 40, the bright ones from 90 or 100: code 9 gives 82 + 9 =
        // 91 as foreground and 92 + 9 = 101 as background.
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

std::string Picture::Frame(const Framebuffer& framebuffer, const Palette& palette, int columns,
                           int rows, bool changed) {
  std::string out;
  const bool new_size = columns != columns_ || rows != rows_;
  if (shown() && !changed && !new_size) return out;
  if (!shown() && !changed && !rows_shown_.empty()) return out;  // left, and nothing new since
  if (!shown() || new_size) StartPicture(out, framebuffer, columns, rows);

  const Resampler resampler(layout_, palette);
  // Taken once per frame and after StartPicture: the call also stores the new pixels, so a second
  // one would find no change, and it needs the current layout_ for its sizes.
  const std::vector<bool> source_changed = TakeChangedSourceRows(framebuffer, palette);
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

  // The cursor rests on the picture's last row, put there by StartPicture or by the restore that
  // ended the last frame that wrote.
  int cursor_row = layout_.rows() - 1;
  bool wrote = false;
  Row row(2 * static_cast<std::size_t>(layout_.width));
  for (int r = 0; r < layout_.rows(); ++r) {
    Row& row_shown = rows_shown_[static_cast<std::size_t>(r)];
    // An empty row has never been drawn in this layout and is written whole, even when no source
    // row changed.
    if (!row_shown.empty() && !reads_change(2 * r) && !reads_change(2 * r + 1)) continue;
    ColourRow(framebuffer, palette, resampler, r, row);
    int first = 0;
    int last = layout_.width - 1;
    // Changed pixels may still give the same codes, as when two colours share their nearest
    // terminal colour; then nothing is sent.
    if (!row_shown.empty() && !ChangedSpan(row_shown, row, first, last)) continue;
    MoveCursor(out, cursor_row, r, first);
    cursor_row = r;
    AppendSpan(out, row, first, last);
    row_shown = row;
    wrote = true;
  }
  if (wrote) {
    out += kResetColours;
    out += kRestoreCursor;
  }
  return out;
}

void Picture::StartPicture(std::string& out, const Framebuffer& framebuffer, int columns,
                           int rows) {
  out += Erase();
  // The last row stays for the line below the picture: the cursor goes
  // there at the end, and a picture filling every row would scroll its top
  // row off then.
  layout_ = FitLayout(std::min(framebuffer.width(), area_width_),
                      std::min(framebuffer.height(), area_height_), columns, rows - 1);
  columns_ = columns;
  rows_ = rows;
  // Room for the picture from the cursor's line down; the terminal
  // scrolls as much as it must.
  out += '\r';
  out.append(static_cast<std::size_t>(layout_.rows() - 1), '\n');
  // Saved after the line feeds: had they scrolled the screen later, the saved position would no
  // longer be the picture's last row.
  out += kSaveCursor;
  out += kHideCursor;
  // Empty rows force a full drawing. last_source_ may still match the framebuffer after a change
  // of size, so the source rows alone would not bring it about.
  rows_shown_.assign(static_cast<std::size_t>(layout_.rows()), Row{});
  Begin(layout_.rows() - 1, true);
}

std::vector<bool> Picture::TakeChangedSourceRows(const Framebuffer& framebuffer,
                                                 const Palette& palette) {
  const auto source_width = static_cast<std::size_t>(layout_.source_width);
  const std::size_t source_size = source_width * static_cast<std::size_t>(layout_.source_height);
  // Decided before the resize below hides a change of size. A new palette changes every row's
  // colours though the pixels' indices stay the same.
  const bool everything = last_source_.size() != source_size || palette != last_palette_;
  last_source_.resize(source_size);
  last_palette_ = palette;
  std::vector<bool> source_changed(static_cast<std::size_t>(layout_.source_height), everything);
  // The source area lies within the screen (FitLayout was given no more).
  for (int y = 0; y < layout_.source_height; ++y) {
    std::uint8_t* kept = last_source_.data() + static_cast<std::size_t>(y) * source_width;
    const std::uint8_t* now = framebuffer.Row(y);
    if (everything || std::memcmp(kept, now, source_width) != 0) {
      std::memcpy(kept, now, source_width);
      source_changed[static_cast<std::size_t>(y)] = true;
    }
  }
  return source_changed;
}

void Picture::ColourRow(const Framebuffer& framebuffer, const Palette& palette,
                        const Resampler& resampler, int r, Row& row) const {
  std::vector<Rgb> top(static_cast<std::size_t>(layout_.width));
  // Palette entry 0 fills the lower half that an odd height leaves over: with a height of 25,
  // character row 12 has pixel row 24 but no row 25.
  std::vector<Rgb> bottom(static_cast<std::size_t>(layout_.width), palette[0]);
  resampler.Row(framebuffer, 2 * r, top.data());
  if (2 * r + 1 < layout_.height) resampler.Row(framebuffer, 2 * r + 1, bottom.data());
  for (int x = 0; x < layout_.width; ++x) {
    row[2 * static_cast<std::size_t>(x)] = Code(top[static_cast<std::size_t>(x)]);
    row[2 * static_cast<std::size_t>(x) + 1] = Code(bottom[static_cast<std::size_t>(x)]);
  }
}

// Narrows first and last to the outermost cells that differ, or returns false if none does.
// Changes in cells 1 and 3 give the span 1 to 3, so cell 2 is sent again with them.
bool Picture::ChangedSpan(const Row& shown, const Row& row, int& first, int& last) {
  const auto same = [&](int x) {
    const auto cell = 2 * static_cast<std::size_t>(x);
    return shown[cell] == row[cell] && shown[cell + 1] == row[cell + 1];
  };
  while (first <= last && same(first)) ++first;
  // From here on cell `first` is known to differ, so the scan from the right stops there at the
  // latest and needs no bound.
  if (first > last) return false;
  while (same(last)) --last;
  return true;
}

// Moves of zero are left out because terminals take a count of 0 as 1. The carriage return makes
// the column certain, wherever the last span ended.
void Picture::MoveCursor(std::string& out, int from_row, int to_row, int column) {
  if (to_row < from_row) AppendCsi(out, from_row - to_row, 'A');
  if (to_row > from_row) AppendCsi(out, to_row - from_row, 'B');
  out += '\r';
  if (column > 0) AppendCsi(out, column, 'C');
}

// Colours count as unknown at the start of a span, then are sent only when they change.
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
      // The foreground is left alone, so fg still holds: after cells (1,2) and (3,3), a cell (1,4)
      // needs only its background set.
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

}  // namespace platform::terminal
