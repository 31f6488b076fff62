// What the libraries of Debian's emscripten (3.1.6) lack, included ahead of
// every C++ source of the web build: two C++20 pieces, each standing in only
// where the library has none and giving what the standard says, and the CPU
// affinity and thread-stack calls that its C library declares but does not
// have.
#pragma once

#include <pthread.h>
#include <sched.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <system_error>

// One thread and no affinity mask: asking for it fails as on a system without
// it, and the callers fall back on the thread count (1).
extern "C" inline int sched_getaffinity(pid_t, size_t, cpu_set_t*) {
  errno = ENOSYS;
  return -1;
}
extern "C" inline int __sched_cpucount(size_t, const cpu_set_t*) {
  return 0;
}
extern "C" inline int sched_setaffinity(pid_t, size_t, const cpu_set_t*) {
  errno = ENOSYS;
  return -1;
}
extern "C" inline int sched_getcpu() {
  errno = ENOSYS;
  return -1;
}
extern "C" inline int pthread_attr_setaffinity_np(pthread_attr_t*, size_t, const cpu_set_t*) {
  return ENOSYS;
}

// No thread starts in this build, so a thread's own stack is never used.
extern "C" inline int pthread_attr_setstack(pthread_attr_t*, void*, size_t) {
  return ENOSYS;
}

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
