// Any bytes into the driver-file reader: it must neither crash nor read out
// of bounds, and whatever it accepts must encode back to the same bytes.
//
// A mutated input almost never carries its right CRC-32, so the reader would
// turn every one away at the checksum. Inputs whose first checksum byte is
// even get the right checksum put in first, so the parser behind the check
// is reached; the others are read as they are, so the check stays fuzzed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "platform/framebuffer/driver_file.h"

namespace {

// The checksum is the file's last four bytes (platform/framebuffer/driver/FORMAT.md).
constexpr std::size_t kChecksumOffset = platform::kDriverFileSize - 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> input(data, data + size);
  if (size == platform::kDriverFileSize && input[kChecksumOffset] % 2 == 0) {
    const std::uint32_t crc =
        platform::Crc32(std::span<const std::uint8_t>(input.data(), kChecksumOffset));
    for (std::size_t i = 0; i < 4; ++i) {
      input[kChecksumOffset + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
  }
  const std::span<const std::uint8_t> bytes(input.data(), input.size());
  const auto parsed = platform::ParseDriverFile(bytes);
  if (parsed) {
    const std::vector<std::uint8_t> again = platform::EncodeDriverFile(*parsed);
    if (again.size() != input.size() || !std::equal(again.begin(), again.end(), input.begin())) {
      std::abort();
    }
  }
  return 0;
}
