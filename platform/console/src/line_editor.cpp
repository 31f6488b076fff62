#include "platform/console/line_editor.h"

#include "platform/console/console.h"
#include "platform/console/cp852.h"
#include "platform/console/keyboard.h"
#include "platform/console/pc_keys.h"

namespace platform {
namespace {

// The character code of Ctrl with a letter key: 1 for A to 26 for Z.
constexpr std::uint8_t CtrlWith(char letter) {
  return static_cast<std::uint8_t>(letter - 'A' + 1);
}

constexpr std::uint8_t kCtrlA = CtrlWith('A');
constexpr std::uint8_t kCtrlD = CtrlWith('D');
constexpr std::uint8_t kCtrlF = CtrlWith('F');
constexpr std::uint8_t kCtrlS = CtrlWith('S');
constexpr std::uint8_t kBackspace = pc::kBackspaceKey.code;
constexpr std::uint8_t kEnter = pc::kEnterKey.code;
constexpr std::uint8_t kEscape = pc::kEscapeKey.code;

}  // namespace

void LineReader::Echo(std::string_view cp852) {
  WriteConsoleText(cp852);
  TestBreak();
}

void LineReader::Append(std::uint8_t code, std::size_t& typed) {
  if (typed == kMaxTyped) return;
  buffer_[typed++] = code;
  const char text = static_cast<char>(code);
  Echo({&text, 1});
}

void LineReader::RemoveLast(std::size_t& typed) {
  if (typed == 0) return;
  --typed;
  Echo("\b \b");
}

void LineReader::EditLine() {
  // The new line is typed over the previous one, whose characters beyond the
  // cursor are what Ctrl-D and Ctrl-F bring back.
  std::size_t typed = 0;
  length_ = position_ = 0;
  for (;;) {
    const std::uint8_t code = ReadKey();
    if (code >= 32) {
      Append(code, typed);
      continue;
    }
    switch (code) {
      case 0:
        (void)ReadKey();  // the extended key's scan code
        break;
      case kBackspace:
      case kCtrlS:
        RemoveLast(typed);
        break;
      case kEscape:
      case kCtrlA:
        while (typed > 0) RemoveLast(typed);
        break;
      case kCtrlD:
        if (typed < previous_typed_) Append(buffer_[typed], typed);
        break;
      case kCtrlF:
        while (typed < previous_typed_) Append(buffer_[typed], typed);
        break;
      case kEnter:
        buffer_[typed] = '\r';
        buffer_[typed + 1] = '\n';
        length_ = typed + 2;
        previous_typed_ = typed;
        Echo("\r\n");
        return;
      default:
        break;  // Ctrl-Z and the other control codes
    }
  }
}

std::string_view LineReader::NextToken() {
  for (;;) {
    while (position_ < length_ && buffer_[position_] <= 32) ++position_;
    if (position_ < length_) break;
    EditLine();
  }
  std::size_t size = 0;
  while (position_ < length_ && buffer_[position_] > 32 && size < kMaxToken) {
    token_[size++] = static_cast<char>(buffer_[position_++]);
  }
  return {token_.data(), size};
}

}  // namespace platform
