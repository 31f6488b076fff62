// Random bytes from a terminal through the answer reader: nothing crashes or
// reads out of bounds, every byte is either part of an answer or passed on
// in order, and the result does not depend on how the bytes were cut into
// reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/terminal/terminal_query.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

// True when `part` is `whole` with some bytes taken out.
bool IsSubsequence(std::string_view part, std::string_view whole) {
  std::size_t at = 0;
  for (const char c : whole) {
    if (at < part.size() && part[at] == c) ++at;
  }
  return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t cut = size > 1 ? data[0] % size : 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::terminal::AnswerReader whole;
  whole.Feed(bytes);
  whole.Finish();
  const std::string whole_other = whole.TakeOther();
  Check(IsSubsequence(whole_other, bytes));

  platform::terminal::AnswerReader split;
  split.Feed(bytes.substr(0, cut));
  split.Feed(bytes.substr(cut));
  split.Finish();
  Check(split.TakeOther() == whole_other);
  Check(split.answers() == whole.answers());
  return 0;
}
