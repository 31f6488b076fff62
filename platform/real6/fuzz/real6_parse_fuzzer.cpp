// Any byte string through the number reader: it must never crash, and what it
// accepts must write out as a token that reads back to a value within the
// twelve digits written.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "platform/real6/real6.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view token(reinterpret_cast<const char*>(data), size);
  const std::optional<platform::Real6> value = platform::ParseReal(token);
  if (!value) return 0;
  if (token.size() > 64) std::abort();  // the reader takes no longer token
  const std::string text = platform::FormatReal(*value);
  const std::optional<platform::Real6> again = platform::ParseReal(text);
  if (!again) std::abort();
  const double a = value->ToDouble();
  const double b = again->ToDouble();
  if (std::fabs(a - b) > std::fabs(a) * 6e-12) std::abort();
  return 0;
}
