// The kept picture's message as the keeper reads it: any bytes give a
// picture that encodes back to the same bytes, or nothing.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kept_picture.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto picture = platform::window::DecodeKeptPicture(bytes);
  if (picture && platform::window::EncodeKeptPicture(*picture) != bytes) std::abort();
  return 0;
}
