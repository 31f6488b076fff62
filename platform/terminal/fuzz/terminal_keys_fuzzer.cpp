// Random terminal bytes through the key decoder: nothing crashes or reads
// out of bounds, the decoder always settles, and the keys do not depend on
// how the bytes were cut into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/terminal/terminal_keys.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the bytes are cut in two reads.
  const std::size_t cut = size > 1 ? data[0] % size : 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);

  platform::TerminalKeyDecoder whole;
  platform::TerminalKeyDecoder::Keys whole_keys;
  whole.Feed(bytes, whole_keys);
  whole.Timeout(whole_keys);
  Check(!whole.Pending());

  platform::TerminalKeyDecoder pieces;
  platform::TerminalKeyDecoder::Keys piece_keys;
  const std::size_t first = cut < bytes.size() ? cut : bytes.size();
  pieces.Feed(bytes.substr(0, first), piece_keys);
  for (const char byte : bytes.substr(first))
    pieces.Feed(static_cast<std::uint8_t>(byte), piece_keys);
  pieces.Timeout(piece_keys);
  Check(piece_keys == whole_keys);

  // A byte never makes more than a couple of keys (an extended key is one
  // key; Escape followed by a byte taken afresh is two).
  Check(whole_keys.size() <= 2 * bytes.size());
  return 0;
}
