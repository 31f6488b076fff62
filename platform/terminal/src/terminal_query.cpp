#include "platform/terminal/terminal_query.h"

#include <poll.h>
#include <strings.h>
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

// A size a terminal gives, where it is one a screen can have.
PixelSize Sane(int width, int height, int largest) {
  if (width <= 0 || height <= 0 || width > largest || height > largest) return {};
  return {width, height};
}

}  // namespace

std::string TerminalQuery(const Questions& questions) {
  std::string query;
  // A 1x1 RGB image sent with a=q is only checked, never stored or shown.
  if (questions.kitty) query += "\x1b_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
  // XTSMGRAPHICS of the sixel geometry (2), reading its maximum (4): the
  // largest image the terminal shows.
  if (questions.graphics_limit) query += "\x1b[?2;4;0S";
  if (questions.pixel_size) query += "\x1b[16t\x1b[14t";
  query += "\x1b[c";
  return query;
}

void AnswerReader::Feed(std::string_view bytes) {
  for (const char byte : bytes) Take(byte);
}

bool AnswerReader::BeginsAnswer() const {
  if (sequence_.size() < 3) return false;
  if (sequence_[1] == '_') return sequence_[2] == 'G';
  if (sequence_[2] == '?') return true;
  // "4;" or "6;", digits, then ";": a key's sequence has no third parameter
  // after a 4 or a 6.
  const std::string_view parameters = std::string_view(sequence_).substr(2);
  if (!parameters.starts_with("4;") && !parameters.starts_with("6;")) return false;
  const std::size_t second_end = parameters.find(';', 2);
  if (second_end == std::string_view::npos) return false;
  return parameters.find_first_not_of("0123456789", 2) == second_end;
}

void AnswerReader::PassOn() {
  other_ += sequence_;
  sequence_.clear();
}

void AnswerReader::DropAnswer() {
  sequence_.clear();
  answer_ = false;
  overlong_ = false;
  string_escape_ = false;
}

void AnswerReader::Keep(char byte) {
  if (overlong_) return;
  sequence_ += byte;
  overlong_ = sequence_.size() > kLongestAnswer;
}

void AnswerReader::EndAnswer() {
  if (overlong_) {
    DropAnswer();
  } else {
    EndSequence();
  }
}

void AnswerReader::TakeAnswerByte(char byte) {
  const auto value = static_cast<unsigned char>(byte);
  if (sequence_[1] == '[') {
    // A control byte (an Escape too) cuts the sequence off and is read afresh.
    if (value < 0x20) {
      DropAnswer();
      Take(byte);
      return;
    }
    Keep(byte);
    if (value >= 0x40 && value <= 0x7E) EndAnswer();
    return;
  }
  // A string ends with ST (ESC \) or BEL; an Escape with anything else
  // cuts it off and begins a new sequence.
  if (string_escape_) {
    string_escape_ = false;
    if (byte == '\\') {
      Keep(kEscape);
      Keep(byte);
      EndAnswer();
      return;
    }
    DropAnswer();
    sequence_.assign(1, kEscape);
    Take(byte);
    return;
  }
  if (byte == kEscape) {
    string_escape_ = true;
  } else if (byte == '\a') {
    EndAnswer();
  } else {
    Keep(byte);
  }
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
  if (answer_) {
    TakeAnswerByte(byte);
    return;
  }
  const auto value = static_cast<unsigned char>(byte);
  if (sequence_.size() == 1) {
    // ESC [ starts a control sequence, ESC _ an application string; ESC and
    // anything else is a key (Alt with a letter, ESC O P, a lone Escape).
    if (byte == '[' || byte == '_') {
      sequence_ += byte;
      return;
    }
    PassOn();
    Take(byte);
    return;
  }
  if (byte == kEscape) {
    // A key cut short (Alt+[), then a new sequence.
    PassOn();
    sequence_.assign(1, byte);
    return;
  }
  if (sequence_[1] == '_') {
    // ESC _ and no G: Alt+_, and the byte is a key of its own.
    if (byte != 'G') {
      PassOn();
      Take(byte);
      return;
    }
    sequence_ += byte;
    answer_ = true;
    return;
  }
  sequence_ += byte;
  const bool ended = value >= 0x40 && value <= 0x7E;
  if (!ended && BeginsAnswer()) {
    answer_ = true;
    return;
  }
  if (ended) {
    EndSequence();
  } else if (sequence_.size() > kLongestAnswer || value < 0x20) {
    PassOn();
  }
}

void AnswerReader::EndSequence() {
  const std::string_view sequence = sequence_;
  const std::string_view body = sequence.substr(2);
  const std::string_view parameters = body.substr(0, body.size() - 1);
  const char final_byte = body.back();
  const bool private_marker = parameters.starts_with('?');
  // Application strings come only from the terminal: never a key.
  const bool answer = answer_ || sequence[1] == '_' ||
                      (private_marker && (final_byte == 'c' || final_byte == 'S')) ||
                      (!private_marker && final_byte == 't' &&
                       (parameters.starts_with("4;") || parameters.starts_with("6;")));
  if (answer) {
    Answer(sequence);
  } else {
    other_ += sequence;  // a key: an arrow, a function key, ...
  }
  sequence_.clear();
  answer_ = false;
  overlong_ = false;
}

void AnswerReader::Answer(std::string_view sequence) {
  if (sequence[1] == '_') {
    const std::string_view body = sequence.substr(2);
    if (body.starts_with("Gi=31;") && body.substr(6).starts_with("OK")) answers_.kitty = true;
    return;
  }
  const char final_byte = sequence.back();
  const std::string_view parameters = sequence.substr(2, sequence.size() - 3);
  const bool private_marker = parameters.starts_with('?');
  if (private_marker && final_byte == 'c') {
    const std::vector<int> numbers = Numbers(parameters.substr(1));
    answers_.attributes = true;
    answers_.sixel = std::find(numbers.begin() + 1, numbers.end(), 4) != numbers.end();
    done_ = true;
  } else if (private_marker && final_byte == 'S') {
    // ? 2 ; status ; width ; height: the sixel geometry, where status 0 is
    // success.
    const std::vector<int> numbers = Numbers(parameters.substr(1));
    if (numbers.size() == 4 && numbers[0] == 2 && numbers[1] == 0) {
      answers_.graphics_limit = Sane(numbers[2], numbers[3], kLargestPixelSide);
    }
  } else if (!private_marker && final_byte == 't') {
    // 4 ; height ; width: the text area; 6 ; height ; width: a cell.
    const std::vector<int> numbers = Numbers(parameters);
    if (numbers.size() == 3 && numbers[0] == 4) {
      answers_.text_area = Sane(numbers[2], numbers[1], kLargestPixelSide);
    } else if (numbers.size() == 3 && numbers[0] == 6) {
      answers_.cell = Sane(numbers[2], numbers[1], kLargestCellSide);
    }
  }
}

void AnswerReader::Finish() {
  if (answer_) {
    DropAnswer();
  } else {
    PassOn();
  }
}

std::string AnswerReader::TakeUnfinished() {
  std::string taken = std::move(sequence_);
  if (string_escape_) taken += kEscape;
  DropAnswer();
  return taken;
}

std::string AnswerReader::TakeOther() {
  std::string taken = std::move(other_);
  other_.clear();
  return taken;
}

TerminalAnswers AskTerminal(int in_fd, int out_fd, const Questions& questions,
                            std::chrono::milliseconds limit, std::string& other) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + limit;
  const std::string query = TerminalQuery(questions);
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
  // An answer still arriving, or a key's sequence cut by the limit, goes on
  // to the key source, which reads on from where this left off.
  other += reader.TakeOther();
  other += reader.TakeUnfinished();
  return reader.answers();
}

GraphicsSetting ReadGraphicsSetting(const char* setting) {
  if (setting == nullptr || *setting == '\0') return GraphicsSetting::kAuto;
  const auto is = [&](std::string_view name) { return strcasecmp(setting, name.data()) == 0; };
  if (is("auto")) return GraphicsSetting::kAuto;
  if (is("kitty")) return GraphicsSetting::kKitty;
  if (is("sixel")) return GraphicsSetting::kSixel;
  if (is("blocks")) return GraphicsSetting::kBlocks;
  return GraphicsSetting::kUnknown;
}

Graphics ChooseGraphics(const TerminalAnswers& answers, GraphicsSetting setting) {
  if (setting == GraphicsSetting::kKitty) return Graphics::kKitty;
  if (setting == GraphicsSetting::kSixel) return Graphics::kSixel;
  if (setting == GraphicsSetting::kBlocks) return Graphics::kBlocks;
  if (answers.kitty) return Graphics::kKitty;
  if (answers.sixel) return Graphics::kSixel;
  return Graphics::kBlocks;
}

int FitScale(int width, int height, int columns, int rows, PixelSize cell, PixelSize limit) {
  if (width <= 0 || height <= 0 || columns <= 0 || rows <= 1 || !cell.known()) return 0;
  // In 64 bits: cells of up to 64 pixels times up to 65535 columns and rows.
  const long long usable_width = static_cast<long long>(cell.width) * columns;
  const long long usable_height = static_cast<long long>(cell.height) * (rows - 1);
  long long scale = std::min(usable_width / width, usable_height / height);
  const long long largest_width = limit.known() ? limit.width : kLargestImageSide;
  const long long largest_height = limit.known() ? limit.height : kLargestImageSide;
  scale = std::min({scale, largest_width / width, largest_height / height});
  return static_cast<int>(std::max(scale, 0LL));
}

}  // namespace platform::terminal
