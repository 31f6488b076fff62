/*
 * Converts between the 20-line text form and the aperture grid, whose cells are addressed from 1
 * as (column, row). Parsing goes line by line and stops at the first error, returning its place
 * instead of a grid.
 */
#include "barriers/barrier_text.h"

#include <string>

namespace barriers {

namespace {

constexpr int kSize = state::kApertureSize;
constexpr char kOpen = '.';
constexpr char kOpaque = '#';

// Visible ASCII is quoted; a space, a control character or a byte from 127 up is shown in hex, so
// a tab reads "byte 0x09".
std::string Describe(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 33 && byte < 127) return std::string("'") + c + "'";
  static constexpr char kHex[] = "0123456789abcdef";
  return std::string("byte 0x") + kHex[byte >> 4] + kHex[byte & 15];
}

}  // namespace

std::variant<state::ApertureGrid, BarrierTextError> ParseBarrierText(std::string_view text) {
  state::ApertureGrid barrier;
  int line = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    ++line;
    std::size_t end = text.find('\n', pos);
    const bool ended = end != std::string_view::npos;
    if (!ended) end = text.size();
    std::string_view content = text.substr(pos, end - pos);
    if (!content.empty() && content.back() == '\r') content.remove_suffix(1);
    // After a final LF this equals text.size(), so the loop ends without counting an empty extra
    // line.
    pos = ended ? end + 1 : end;

    if (line > kSize) {
      return BarrierTextError{line, 0, "more than 20 lines"};
    }
    // Characters are checked before the length, so a bad one in a short line is reported at its
    // own column.
    for (std::size_t k = 0; k < content.size() && k < kSize; ++k) {
      const char c = content[k];
      if (c != kOpen && c != kOpaque) {
        return BarrierTextError{line, static_cast<int>(k) + 1,
                                Describe(c) + " is neither '.' (open) nor '#' (opaque)"};
      }
      barrier(static_cast<int>(k) + 1, line) = c == kOpen ? 1 : 0;
    }
    if (content.size() != kSize) {
      // Points at the first missing or first surplus character: 19 characters give column 20, and
      // 21 or more give column 21.
      const int column = content.size() < kSize ? static_cast<int>(content.size()) + 1 : kSize + 1;
      return BarrierTextError{line, column,
                              "line has " + std::to_string(content.size()) + " characters, not 20"};
    }
  }
  if (line < kSize) {
    return BarrierTextError{line + 1, 0, "only " + std::to_string(line) + " lines, not 20"};
  }
  return barrier;
}

std::string FormatBarrierText(const state::ApertureGrid& barrier) {
  std::string text;
  for (int b = 1; b <= kSize; ++b) {
    for (int a = 1; a <= kSize; ++a) text += barrier(a, b) == 1 ? kOpen : kOpaque;
    text += '\n';
  }
  return text;
}

std::string DescribeError(std::string_view file_name, const BarrierTextError& error) {
  std::string where = std::string(file_name) + ":" + std::to_string(error.line);
  if (error.column != 0) where += ":" + std::to_string(error.column);
  return where + ": " + error.reason;
}

}  // namespace barriers
