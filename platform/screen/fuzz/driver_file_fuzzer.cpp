// Any bytes into the driver-file reader: it must neither crash nor read out
// of bounds, and whatever it accepts must encode back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/driver_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  const auto parsed = platform::ParseDriverFile(bytes);
  if (parsed) {
    const std::vector<std::uint8_t> again = platform::EncodeDriverFile(*parsed);
    if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin())) {
      std::abort();
    }
  }
  return 0;
}
