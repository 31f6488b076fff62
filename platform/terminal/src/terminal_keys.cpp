/*
 * Turns the bytes a terminal sends into keys with a state machine that takes one byte at a time.
 * The public Feed hands each byte to the handler of the current state, and plain text, control
 * codes and the start of a longer sequence go through Ground. State is kept between calls, so a
 * sequence or character split over two reads still decodes as one. A handler that meets a byte it
 * cannot use goes back to the ground state first and then passes the byte to Ground. An Escape
 * byte alone looks the same as the start of a sequence, so the caller has to call Timeout after a
 * pause or at the end of input. Keys are only appended to the caller's list.
 */
#include "platform/terminal/terminal_keys.h"

#include <optional>

#include "platform/console/pc_keys.h"

namespace platform {
namespace {

using pc::NamedKey;

// Longer sequences, and larger parameters, are not keys.
constexpr std::uint8_t kMaxSequenceLength = 16;
// Clamping to this after each digit keeps the running value within 16 bits, however many digits
// arrive.
constexpr unsigned kMaxParameter = 9999;

// The xterm modifier parameter: 1 + (1 Shift, 2 Alt, 4 Ctrl, 8 Meta).
pc::Modifiers ModifiersOf(std::uint16_t parameter) {
  // Zero stands for a parameter left out and 1 for no modifier. A 6 gives bits 5, which is Shift
  // and Ctrl; the mask 10 takes Alt and Meta alike as Alt.
  if (parameter < 2) return {};
  const unsigned bits = parameter - 1u;
  return {.shift = (bits & 1u) != 0, .ctrl = (bits & 4u) != 0, .alt = (bits & 10u) != 0};
}

// The final byte of CSI 1;m X and SS3 X.
std::optional<NamedKey> LetterKey(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return NamedKey::kUp;
    case 'B':
      return NamedKey::kDown;
    case 'C':
      return NamedKey::kRight;
    case 'D':
      return NamedKey::kLeft;
    case 'H':
      return NamedKey::kHome;
    case 'F':
      return NamedKey::kEnd;
    case 'P':
      return NamedKey::kF1;
    case 'Q':
      return NamedKey::kF2;
    case 'R':
      return NamedKey::kF3;
    case 'S':
      return NamedKey::kF4;
    default:
      return std::nullopt;
  }
}

// The number of CSI n ~.
std::optional<NamedKey> NumberKey(std::uint16_t number) {
  // Home and End each have two numbers, since terminals differ. The gaps at 16 and 22 belong to
  // the numbering and are no keys.
  switch (number) {
    case 1:
    case 7:
      return NamedKey::kHome;
    case 2:
      return NamedKey::kInsert;
    case 3:
      return NamedKey::kDelete;
    case 4:
    case 8:
      return NamedKey::kEnd;
    case 5:
      return NamedKey::kPageUp;
    case 6:
      return NamedKey::kPageDown;
    case 11:
      return NamedKey::kF1;
    case 12:
      return NamedKey::kF2;
    case 13:
      return NamedKey::kF3;
    case 14:
      return NamedKey::kF4;
    case 15:
      return NamedKey::kF5;
    case 17:
      return NamedKey::kF6;
    case 18:
      return NamedKey::kF7;
    case 19:
      return NamedKey::kF8;
    case 20:
      return NamedKey::kF9;
    case 21:
      return NamedKey::kF10;
    case 23:
      return NamedKey::kF11;
    case 24:
      return NamedKey::kF12;
    default:
      return std::nullopt;
  }
}

std::optional<PcKey> Ss3Key(std::uint8_t final_byte) {
  if (final_byte == 'M') return pc::kEnterKey;  // the keypad's Enter
  if (auto key = LetterKey(final_byte)) return pc::NamedKeyCode(*key);
  return std::nullopt;
}

}  // namespace

void TerminalKeyDecoder::Feed(std::string_view bytes, Keys& out) {
  for (char c : bytes) Feed(static_cast<std::uint8_t>(c), out);
}

void TerminalKeyDecoder::Feed(std::uint8_t byte, Keys& out) {
  switch (state_) {
    case State::kGround:
      Ground(byte, out);
      return;
    case State::kEscape:
      Escape(byte, out);
      return;
    case State::kCsi:
      Csi(byte, out);
      return;
    case State::kLinuxFunction:
      // Set before the byte is looked at, because Ground may move on to another state, which a
      // later assignment would undo. ESC [ [ C gives F3, counted up from F1, so the first five
      // function keys must stay consecutive in NamedKey.
      state_ = State::kGround;
      if (byte >= 'A' && byte <= 'E') {
        out.push_back(pc::NamedKeyCode(
            static_cast<NamedKey>(static_cast<int>(NamedKey::kF1) + (byte - 'A'))));
      } else {
        Ground(byte, out);
      }
      return;
    case State::kSs3:
      state_ = State::kGround;
      if (auto key = Ss3Key(byte)) {
        out.push_back(*key);
      } else {
        // No such key, so the two bytes before were Alt+O and this byte is typed text: ESC O x
        // gives Alt+O, then x.
        out.push_back(*pc::AltKey('O'));
        Ground(byte, out);
      }
      return;
    case State::kUtf8:
      if ((byte & 0xC0) != 0x80) {
        // Cut off: the bytes so far were no character; this one starts afresh.
        RejectUtf8(out);
        Ground(byte, out);
        return;
      }
      // Kept beside the decoder so that RejectUtf8 can give the bytes back one by one if the
      // character fails.
      utf8_bytes_[utf8_count_++] = byte;
      if (auto character = utf8_.Feed(byte)) {
        out.push_back(pc::TypedCharacterKey(*character));
        utf8_count_ = 0;
        state_ = State::kGround;
      } else if (!utf8_.Pending()) {
        RejectUtf8(out);  // an overlong form, a surrogate, beyond U+10FFFF
      }
      return;
  }
}

// Gives each held byte as a key of its own, so broken input is not lost: E2 82 followed by A
// yields three keys, the last from the caller passing A to Ground. The decoder is reset as well,
// or its half character would swallow the next byte.
void TerminalKeyDecoder::RejectUtf8(Keys& out) {
  for (std::uint8_t i = 0; i < utf8_count_; ++i) out.push_back(pc::CharacterKey(utf8_bytes_[i]));
  utf8_count_ = 0;
  utf8_.Reset();
  state_ = State::kGround;
}

void TerminalKeyDecoder::Ground(std::uint8_t byte, Keys& out) {
  // Cleared on every byte, so only a line feed directly after a carriage return is dropped: CR LF
  // is one Enter, CR LF LF is two.
  const bool after_cr = after_cr_;
  after_cr_ = false;
  switch (byte) {
    case 0x1B:
      state_ = State::kEscape;
      return;
    case '\r':
      after_cr_ = true;
      out.push_back(pc::kEnterKey);
      return;
    case '\n':
      if (!after_cr) out.push_back(pc::kEnterKey);
      return;
    case 0x7F:
    case 0x08:
      out.push_back(pc::kBackspaceKey);
      return;
    case 0x00:
      // What a terminal sends for Ctrl+Space: the space, as the window gives
      // the space bar with Ctrl held.
      out.push_back(pc::CharacterKey(' '));
      return;
    default:
      break;
  }
  if (byte < 0x80) {
    out.push_back(pc::CharacterKey(byte));
    return;
  }
  utf8_.Reset();
  (void)utf8_.Feed(byte);
  if (utf8_.Pending()) {
    utf8_bytes_[0] = byte;
    utf8_count_ = 1;
    state_ = State::kUtf8;
  } else {
    out.push_back(pc::CharacterKey(byte));  // a byte that never starts a character
  }
}

void TerminalKeyDecoder::Escape(std::uint8_t byte, Keys& out) {
  state_ = State::kGround;
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::kCsi : State::kSs3;
    parameters_ = {};
    parameter_count_ = 0;
    sequence_length_ = 0;
    malformed_ = false;
    return;
  }
  // The first Escape was a key by itself, while the second may still begin a sequence: ESC ESC [ A
  // gives Escape, then Up.
  if (byte == 0x1B) {
    out.push_back(pc::kEscapeKey);
    state_ = State::kEscape;
    return;
  }
  if (byte == ' ') {
    // Alt+Space: the space, one key, as the window gives it.
    out.push_back(pc::CharacterKey(' '));
    return;
  }
  if (byte > 0x20 && byte < 0x7F) {
    if (auto key = pc::AltKey(byte)) {
      out.push_back(*key);
      return;
    }
  }
  // No Alt combination exists for this byte, so it is two keys: ESC CR gives Escape, then Enter.
  out.push_back(pc::kEscapeKey);
  Ground(byte, out);
}

void TerminalKeyDecoder::Csi(std::uint8_t byte, Keys& out) {
  // Only directly after ESC [; later on, this byte ends the sequence like any other final byte.
  if (byte == '[' && sequence_length_ == 0) {
    state_ = State::kLinuxFunction;
    return;
  }
  // An overlong sequence is no key, but it is read to its end all the same.
  if (sequence_length_ < kMaxSequenceLength) {
    ++sequence_length_;
  } else {
    malformed_ = true;
  }
  if (byte >= '0' && byte <= '9') {
    // The count stays 0 until a digit or semicolon comes, which lets FinishCsi tell a bare ESC [ Z
    // from one with parameters.
    if (parameter_count_ == 0) parameter_count_ = 1;
    std::uint16_t& parameter = parameters_[parameter_count_ - 1u];
    const unsigned value = parameter * 10u + (byte - '0');
    if (value > kMaxParameter) malformed_ = true;
    parameter = static_cast<std::uint16_t>(value > kMaxParameter ? kMaxParameter : value);
    return;
  }
  if (byte == ';') {
    // An empty first parameter counts as 0, so ESC [ ; 5 A still reads as Ctrl+Up.
    if (parameter_count_ == 0) parameter_count_ = 1;
    if (parameter_count_ == parameters_.size()) {
      malformed_ = true;
    } else {
      parameters_[parameter_count_++] = 0;
    }
    return;
  }
  if (byte >= 0x20 && byte <= 0x3F) {  // private parameters, intermediates
    // Read on to the final byte rather than stopping here, or the rest of the sequence would
    // appear as typed text.
    malformed_ = true;
    return;
  }
  state_ = State::kGround;
  if (byte >= 0x40 && byte <= 0x7E) {
    if (!malformed_) FinishCsi(byte, out);
    return;
  }
  Ground(byte, out);  // a control code or text cuts the sequence off
}

void TerminalKeyDecoder::FinishCsi(std::uint8_t final_byte, Keys& out) const {
  const std::uint16_t first = parameter_count_ >= 1 ? parameters_[0] : 0;
  const std::uint16_t second = parameter_count_ >= 2 ? parameters_[1] : 0;
  if (parameter_count_ > 2) return;
  if (final_byte == 'Z' && parameter_count_ == 0) {
    out.push_back(pc::kShiftTabKey);
    return;
  }
  if (auto key = LetterKey(final_byte)) {
    // Letter keys carry 1 or nothing in front of the modifier; other numbers mean another
    // sequence, such as the cursor report ESC [ 24 ; 80 R, which must not become F3.
    if (first <= 1) out.push_back(pc::NamedKeyCode(*key, ModifiersOf(second)));
    return;
  }
  auto key = NumberKey(first);
  if (!key) return;
  switch (final_byte) {
    case '~':
      out.push_back(pc::NamedKeyCode(*key, ModifiersOf(second)));
      return;
    // Here the final byte itself carries the modifier, so a second parameter rules the key out:
    // ESC [ 5 ^ is Ctrl+Page Up.
    case '^':
      if (parameter_count_ == 1) out.push_back(pc::NamedKeyCode(*key, {.ctrl = true}));
      return;
    case '$':
      if (parameter_count_ == 1) out.push_back(pc::NamedKeyCode(*key, {.shift = true}));
      return;
    case '@':
      if (parameter_count_ == 1)
        out.push_back(pc::NamedKeyCode(*key, {.shift = true, .ctrl = true}));
      return;
    default:
      return;
  }
}

// Settles what a pause leaves open, and does nothing in the ground state. A prefix that is also a
// key by itself becomes that key; a sequence broken off further in is dropped.
void TerminalKeyDecoder::Timeout(Keys& out) {
  switch (state_) {
    case State::kEscape:
      out.push_back(pc::kEscapeKey);
      break;
    case State::kCsi:
      if (sequence_length_ == 0) out.push_back(*pc::AltKey('['));
      break;
    case State::kSs3:
      out.push_back(*pc::AltKey('O'));
      break;
    case State::kUtf8:
      RejectUtf8(out);
      break;
    case State::kLinuxFunction:
    case State::kGround:
      break;
  }
  state_ = State::kGround;
}

}  // namespace platform
