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

// Sizes a terminal reports beyond these are no screen's: they are ignored.
inline constexpr int kLargestPixelSide = 16384;
inline constexpr int kLargestCellSide = 64;

// A size in pixels, 0 x 0 when unknown.
struct PixelSize {
  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
  friend bool operator==(const PixelSize&, const PixelSize&) = default;
};

struct TerminalAnswers {
  bool kitty = false;          // the kitty query answered OK
  bool sixel = false;          // DA1 lists 4 (sixel graphics)
  bool attributes = false;     // DA1 answered at all
  PixelSize text_area{};       // CSI 14 t: the text area
  PixelSize cell{};            // CSI 16 t: one character cell
  PixelSize graphics_limit{};  // XTSMGRAPHICS: the largest sixel image shown
  friend bool operator==(const TerminalAnswers&, const TerminalAnswers&) = default;
};

// What to ask besides DA1, which is always asked, last.
struct Questions {
  bool kitty = true;           // the kitty graphics query
  bool graphics_limit = true;  // XTSMGRAPHICS, the largest sixel geometry
  bool pixel_size = true;      // the cell's size (CSI 16 t) and the text area's (CSI 14 t)
  friend bool operator==(const Questions&, const Questions&) = default;
};

// The bytes that ask: the kitty query, XTSMGRAPHICS, CSI 16 t, CSI 14 t and
// DA1 in this order, each only where `questions` says (DA1 always).
std::string TerminalQuery(const Questions& questions);

// Splits what the terminal sends into answers and everything else. Bytes are
// fed as they arrive, in pieces of any size; an answer may be split anywhere.
//
// An answer is known by its start: an application string "ESC _ G" (the
// kitty answer), a control sequence "ESC [ ?" (DA1, XTSMGRAPHICS) or
// "ESC [ 4 ;" or "ESC [ 6 ;" with a second parameter ended (the sizes); no
// key begins so. Once begun it is consumed whole, never as keys: up to its
// end, however long (beyond kLongestAnswer its bytes are counted, not kept,
// and it counts as no answer), or until the caller gives it up (DropAnswer)
// when it has taken too long. Any other escape sequence is a key's, passed
// on whole; one longer than kLongestAnswer is passed on as it came.
class AnswerReader {
 public:
  static constexpr std::size_t kLongestAnswer = 256;

  void Feed(std::string_view bytes);
  // The DA1 answer has arrived: every answer before it has too.
  bool Done() const { return done_; }
  // An escape sequence has begun and not ended.
  bool Pending() const { return !sequence_.empty(); }
  // What is pending is an answer (not a key, which the escape timeout
  // settles).
  bool AnswerBegun() const { return answer_; }
  // The answer begun is given up: its bytes so far are dropped, the next
  // byte is read afresh.
  void DropAnswer();
  // No more bytes are coming: an unfinished answer is dropped, an unfinished
  // key's sequence passed on.
  void Finish();
  // The unfinished sequence as bytes, for another reader to go on with; this
  // one then holds nothing.
  std::string TakeUnfinished();
  const TerminalAnswers& answers() const { return answers_; }
  // The bytes that were no answer, in the order they came; taking empties it.
  std::string TakeOther();

 private:
  void Take(char byte);
  void TakeAnswerByte(char byte);
  void Keep(char byte);
  void EndAnswer();
  void PassOn();
  void EndSequence();
  void Answer(std::string_view sequence);
  bool BeginsAnswer() const;

  TerminalAnswers answers_;
  bool done_ = false;
  std::string sequence_;        // an escape sequence begun and not yet ended
  bool answer_ = false;         // sequence_ is an answer's
  bool overlong_ = false;       // the answer passed kLongestAnswer: the rest is skipped
  bool string_escape_ = false;  // an Escape inside a string, ST or not
  std::string other_;
};

// Writes the query to out_fd and reads the answers from in_fd until the DA1
// answer or the time limit (for a terminal that answers nothing). The bytes
// that were no answer are appended to `other`, followed by an answer still
// arriving, for the key source to consume.
TerminalAnswers AskTerminal(int in_fd, int out_fd, const Questions& questions,
                            std::chrono::milliseconds limit, std::string& other);

// DIFFRACTION_TERMINAL_GRAPHICS's values, in any case: a drawing, or auto
// (the answers decide). Anything else is no value.
enum class GraphicsSetting { kAuto, kKitty, kSixel, kBlocks, kUnknown };
GraphicsSetting ReadGraphicsSetting(const char* setting);

// The drawing chosen from the answers, unless the setting names one. Kitty
// is preferred over sixel, sixel over blocks.
Graphics ChooseGraphics(const TerminalAnswers& answers, GraphicsSetting setting);

// The largest image the program makes where the terminal gives no limit,
// on either side.
inline constexpr int kLargestImageSide = 4096;

// The largest whole factor at which a picture of width x height pixels fits
// the text area of columns x rows cells of cell_width x cell_height pixels,
// leaving the last row for the line below it, and the limit (where known) and
// kLargestImageSide; 0 when it does not fit at 1:1 or the cells are unknown.
int FitScale(int width, int height, int columns, int rows, PixelSize cell, PixelSize limit);

}  // namespace platform::terminal
