// Placeholder until the console lands: lines go straight to standard output.
#include "platform/console.h"

#include <cstdio>

namespace platform {

void WriteLine(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

}  // namespace platform
