// Two C++20 pieces that the C++ library of Debian's emscripten (3.1.6) lacks,
// included ahead of every C++ source of the web build. Each one stands in
// only where the library has none, and gives what the standard says.
#pragma once

#include <bit>
#include <charconv>
#include <cstdio>
#include <system_error>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if !defined(__cpp_lib_to_chars)
// With a precision, to_chars writes what printf writes in the C locale, the
// only locale of this run-time (musl's printf is exact).
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  const char* conversion = format == chars_format::fixed        ? "%.*f"
                           : format == chars_format::scientific ? "%.*e"
                           : format == chars_format::hex        ? "%.*a"
                                                                : "%.*g";
  const int size =
      std::snprintf(first, static_cast<size_t>(last - first), conversion, precision, value);
  if (size < 0 || size >= last - first) return {last, errc::value_too_large};
  return {first + size, errc{}};
}
#endif

}  // namespace std
