// Placeholder until the console lands.
#pragma once

namespace platform {

class RunGuard {
 public:
  RunGuard() = default;
  RunGuard(const RunGuard&) = delete;
  RunGuard& operator=(const RunGuard&) = delete;
};

inline void CloseConsole() {}

}  // namespace platform
