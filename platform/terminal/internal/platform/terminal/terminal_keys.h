// The keys in the bytes a terminal sends, or a recorded session holds: UTF-8
// text becomes code page 852 character codes, and the escape sequences of the
// cursor, editing and function keys and of Alt combinations become extended
// PC keys. Bytes in, keys out; the end of a lone Escape is an explicit
// event, so the same bytes always give the same keys.
//
// The sequences understood are those of xterm and its kin (CSI and SS3 forms
// with the ";m" modifier parameter), of the Linux console (ESC [ [ A to E for
// F1 to F5) and of rxvt (ESC [ n ~ with ^ $ @ for Ctrl, Shift, both). An
// Escape followed by a letter, a digit or a punctuation key is that key with
// Alt; an Escape followed by the space (Alt+Space) and a NUL byte (Ctrl+Space)
// are the space, one key each, as the space bar is with any modifier held.
// An Escape followed by anything else (another Escape, a control code, a
// non-ASCII letter) is the Escape key, and the byte is taken afresh.
// Unknown sequences give nothing. DEL and BS are Backspace, CR or LF is Enter
// and CR LF is one Enter.
//
// Every other byte counts: a byte that is not part of valid UTF-8 (a raw code
// page 852 letter, a cut-off or overlong form) is one key with that byte's
// code, and a character that code page 852 lacks is one key with the
// substitute code (pc::kSubstituteCode).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/console/cp852.h"
#include "platform/console/key_source.h"

namespace platform {

// How long a terminal's bytes may pause inside one key's escape sequence:
// after this an Escape with nothing behind it is the Escape key.
inline constexpr int kEscapeTimeoutMs = 35;

class TerminalKeyDecoder {
 public:
  using Keys = std::vector<PcKey>;

  // Takes one byte; appends the keys it completes.
  void Feed(std::uint8_t byte, Keys& out);
  void Feed(std::string_view bytes, Keys& out);

  // No byte followed within the escape timeout, or the input ended: what is
  // unfinished is settled (a lone Escape is the Escape key, an Escape with "["
  // or "O" is Alt with that key, a cut-off sequence is dropped, the bytes of a
  // cut-off character are a key each).
  void Timeout(Keys& out);

  // Something is unfinished that the next byte or a timeout settles.
  bool Pending() const { return state_ != State::kGround; }

 private:
  enum class State : std::uint8_t { kGround, kEscape, kCsi, kLinuxFunction, kSs3, kUtf8 };

  void Ground(std::uint8_t byte, Keys& out);
  void Escape(std::uint8_t byte, Keys& out);
  void Csi(std::uint8_t byte, Keys& out);
  void FinishCsi(std::uint8_t final_byte, Keys& out) const;
  // The bytes held of a character that is not UTF-8 after all: a key each.
  void RejectUtf8(Keys& out);

  State state_ = State::kGround;
  bool after_cr_ = false;
  Utf8Decoder utf8_;
  std::array<std::uint8_t, 4> utf8_bytes_{};  // of the character being read
  std::uint8_t utf8_count_ = 0;
  // Parameters of the control sequence being read.
  std::array<std::uint16_t, 4> parameters_{};
  std::uint8_t parameter_count_ = 0;  // separators seen + 1, once anything was seen
  std::uint8_t sequence_length_ = 0;
  bool malformed_ = false;
};

}  // namespace platform
