/*
 * Builds the bytes that erase a shown picture or leave it standing, whichever is asked first;
 * after that both return nothing.
 */
#include "platform/terminal/terminal_shown_picture.h"

#include "terminal_escapes.h"

namespace platform::terminal {

std::string ShownPicture::Erase() {
  if (!shown_) return {};
  shown_ = false;
  // Back to where the picture began, and clear it away.
  std::string out;
  out += kRestoreCursor;
  // Terminals take a count of 0 as 1, which would climb a row too far.
  if (rows_above_ > 0) AppendCsi(out, rows_above_, 'A');
  out += '\r';
  out += kEraseBelow;
  AppendErased(out);
  return out;
}

std::string ShownPicture::Leave() {
  if (!shown_) return {};
  shown_ = false;
  std::string out;
  out += kRestoreCursor;
  out += kResetColours;
  out += '\r';
  // Otherwise the cursor is already below the picture, and a line feed would leave a blank line.
  if (rests_on_picture_) out += '\n';
  out += kShowCursor;
  return out;
}

}  // namespace platform::terminal
