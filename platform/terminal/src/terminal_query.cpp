#include "platform/terminal/terminal_query.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <vector>

#include "platform/console/write_all.h"

namespace platform::terminal {
namespace {

constexpr char kEscape = '\x1b';
// An answer longer than this is no answer: its bytes go on as keys.
constexpr std::size_t kLongestAnswer = 256;

// The numbers of a parameter string "1;2;;4" (an empty one is 0); a part
// that is no number gives -1.
std::vector<int> Numbers(std::string_view parameters) {
  std::vector<int> numbers;
  while (true) {
    const std::size_t end = std::min(parameters.find(';'), parameters.size());
    const std::string_view part = parameters.substr(0, end);
    int value = 0;
    if (!part.empty()) {
      const auto [ptr, error] = std::from_chars(part.data(), part.data() + part.size(), value);
      if (error != std::errc{} || ptr != part.data() + part.size()) value = -1;
    }
    numbers.push_back(value);
    if (end == parameters.size()) return numbers;
    parameters.remove_prefix(end + 1);
  }
}

}  // namespace

std::string TerminalQuery(bool ask_pixel_size) {
  // A 1x1 RGB image sent with a=q is only checked, never stored or shown.
  std::string query = "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  if (ask_pixel_size) query += "\x1b[?2;1;0S\x1b[14t";
  query += "\x1b[c";
  return query;
}

void AnswerReader::Feed(std::string_view bytes) {
  for (const char byte : bytes) Take(byte);
}

void AnswerReader::Take(char byte) {
  if (sequence_.empty()) {
    if (byte == kEscape) {
      sequence_ += byte;
    } else {
      other_ += byte;
    }
    return;
  }
  if (sequence_.size() == 1) {
    // ESC [ starts a control sequence, ESC _ an application string; ESC and
    // anything else is a key (Alt with a letter, ESC O P, a lone Escape).
    if (byte == '[' || byte == '_') {
      sequence_ += byte;
      return;
    }
    other_ += sequence_;
    sequence_.clear();
    Take(byte);
    return;
  }
  if (byte == kEscape && sequence_[1] == '[') {
    // A key cut short (Alt+[), then a new sequence.
    other_ += sequence_;
    sequence_.assign(1, byte);
    return;
  }
  sequence_ += byte;
  const bool control = sequence_[1] == '[';
  const auto value = static_cast<unsigned char>(byte);
  // A control sequence ends with its final byte, an application string
  // with ST (or BEL).
  const bool ended =
      control ? value >= 0x40 && value <= 0x7E : sequence_.ends_with("\x1b\\") || byte == '\a';
  if (ended) {
    EndSequence();
  } else if (sequence_.size() > kLongestAnswer || (control && value < 0x20)) {
    other_ += sequence_;
    sequence_.clear();
  }
}

void AnswerReader::EndSequence() {
  const std::string_view sequence = sequence_;
  const std::string_view body = sequence.substr(2);
  const std::string_view parameters = body.substr(0, body.size() - 1);
  const char final_byte = body.back();
  const bool private_marker = parameters.starts_with('?');
  // Application strings come only from the terminal: never a key.
  const bool answer = sequence[1] == '_' ||
                      (private_marker && (final_byte == 'c' || final_byte == 'S')) ||
                      (!private_marker && final_byte == 't' && parameters.starts_with("4;"));
  if (answer) {
    Answer(sequence);
  } else {
    other_ += sequence;  // a key: an arrow, a function key, ...
  }
  sequence_.clear();
}

void AnswerReader::Answer(std::string_view sequence) {
  if (sequence[1] == '_') {
    const std::string_view body = sequence.substr(2);
    if (body.starts_with("Gi=31;") && body.substr(6).starts_with("OK")) answers_.kitty = true;
    return;
  }
  const char final_byte = sequence.back();
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  if (final_byte == 'c') {
    const std::vector<int> numbers = Numbers(parameters.substr(1));
    answers_.attributes = true;
    answers_.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
    done_ = true;
  } else if (final_byte == 'S') {
    // ? 2 ; status ; width ; height: the sixel area, where status 0 is success.
    const std::vector<int> numbers = Numbers(parameters.substr(1));
    if (numbers.size() == 4 && numbers[0] == 2 && numbers[1] == 0 && numbers[2] > 0 &&
        numbers[3] > 0) {
      answers_.width_pixels = numbers[2];
      answers_.height_pixels = numbers[3];
    }
  } else {
    // 4 ; height ; width: the text area, where the sixel area is not known.
    const std::vector<int> numbers = Numbers(parameters);
    if (numbers.size() == 3 && numbers[1] > 0 && numbers[2] > 0 && answers_.width_pixels == 0) {
      answers_.width_pixels = numbers[2];
      answers_.height_pixels = numbers[1];
    }
  }
}

void AnswerReader::Finish() {
  other_ += sequence_;
  sequence_.clear();
}

std::string AnswerReader::TakeOther() {
  std::string taken = std::move(other_);
  other_.clear();
  return taken;
}

TerminalAnswers AskTerminal(int in_fd, int out_fd, bool ask_pixel_size,
                            std::chrono::milliseconds limit, std::string& other) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string query = TerminalQuery(ask_pixel_size);
  AnswerReader reader;
  platform::WriteAll(out_fd, query.data(), query.size());
  while (!reader.Done()) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) break;
    pollfd ready{.fd = in_fd, .events = POLLIN, .revents = 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0 || (ready.revents & POLLIN) == 0) break;
    char bytes[512];
    const ssize_t count = ::read(in_fd, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (count <= 0) break;
    reader.Feed(std::string_view(bytes, static_cast<std::size_t>(count)));
  }
  reader.Finish();
  other += reader.TakeOther();
  return reader.answers();
}

Graphics ChooseGraphics(const TerminalAnswers& answers, const char* setting) {
  const std::string_view chosen = setting != nullptr ? setting : "";
  if (chosen == "kitty") return Graphics::kKitty;
  if (chosen == "sixel") return Graphics::kSixel;
  if (chosen == "blocks") return Graphics::kBlocks;
  if (answers.kitty) return Graphics::kKitty;
  if (answers.sixel) return Graphics::kSixel;
  return Graphics::kBlocks;
}

int FitScale(int width, int height, int columns, int rows, int width_pixels, int height_pixels) {
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 1 || width_pixels <= 0 ||
      height_pixels <= 0) {
    return 0;
  }
  // Whole cells only: a border around the cells (xterm's) is not counted.
  const int cell_height = height_pixels / rows;
  const int cell_width = width_pixels / columns;
  if (cell_height <= 0 || cell_width <= 0) return 0;
  const long long usable_width = static_cast<long long>(cell_width) * columns;
  const long long usable_height = static_cast<long long>(cell_height) * (rows - 1);
  return static_cast<int>(std::min(usable_width / width, usable_height / height));
}

}  // namespace platform::terminal
