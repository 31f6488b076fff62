// What the terminal can draw, asked of the terminal itself: the kitty
// graphics query, the size of the window in pixels where the system does not
// know it, and Primary Device Attributes (DA1), whose answer every terminal
// gives and which ends the wait. Whatever arrives meanwhile that is not an
// answer (keys typed during the wait) is kept, in order, for the keyboard.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace platform::terminal {

// How the picture is drawn: half-block characters, DEC sixel, or the kitty
// graphics protocol.
enum class Graphics { kBlocks, kSixel, kKitty };

struct TerminalAnswers {
  bool kitty = false;       // the kitty query answered OK
  bool sixel = false;       // DA1 lists 4 (sixel graphics)
  bool attributes = false;  // DA1 answered at all
  int width_pixels = 0;     // the text area, 0 when unknown
  int height_pixels = 0;
  friend bool operator==(const TerminalAnswers&, const TerminalAnswers&) = default;
};

// The bytes that ask: the kitty query, then (ask_pixel_size) XTSMGRAPHICS
// and the text area's size (CSI 14 t), then DA1 last.
std::string TerminalQuery(bool ask_pixel_size);

// Splits what the terminal sends into answers and everything else. Bytes are
// fed as they arrive, in pieces of any size; an answer may be split anywhere.
class AnswerReader {
 public:
  void Feed(std::string_view bytes);
  // The DA1 answer has arrived: every answer before it has too.
  bool Done() const { return done_; }
  // An escape sequence has begun and not ended.
  bool Pending() const { return !sequence_.empty(); }
  // No more bytes are coming: a sequence left unfinished is no answer.
  void Finish();
  const TerminalAnswers& answers() const { return answers_; }
  // The bytes that were no answer, in the order they came; taking empties it.
  std::string TakeOther();

 private:
  void Take(char byte);
  void EndSequence();
  void Answer(std::string_view sequence);

  TerminalAnswers answers_;
  bool done_ = false;
  std::string sequence_;  // an escape sequence begun and not yet ended
  std::string other_;
};

// Writes the query to out_fd and reads the answers from in_fd until the DA1
// answer or the time limit (for a terminal that answers nothing). The bytes
// that were no answer are appended to `other`.
TerminalAnswers AskTerminal(int in_fd, int out_fd, bool ask_pixel_size,
                            std::chrono::milliseconds limit, std::string& other);

// The drawing chosen from the answers, unless `setting` (the value of
// DIFFRACTION_TERMINAL_GRAPHICS, or null) names one: kitty, sixel, blocks;
// auto, empty or anything else leaves the choice to the answers. Kitty is
// preferred over sixel, sixel over blocks.
Graphics ChooseGraphics(const TerminalAnswers& answers, const char* setting);

// The largest whole factor at which a picture of width x height pixels fits
// the text area of columns x rows cells of width_pixels x height_pixels,
// leaving the last row for the line below it; 0 when it does not fit at 1:1
// or the area's pixels are unknown.
int FitScale(int width, int height, int columns, int rows, int width_pixels, int height_pixels);

}  // namespace platform::terminal
