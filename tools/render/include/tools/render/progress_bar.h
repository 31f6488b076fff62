// A progress bar on standard error, for runs long enough to wait for.
#pragma once

#include <chrono>
#include <cstdio>

namespace tools::render {

class ProgressBar {
 public:
  // Draws only when `enabled` (standard error is a terminal) and only once
  // the run has taken longer than `delay`.
  ProgressBar(std::FILE* out, bool enabled,
              std::chrono::milliseconds delay = std::chrono::milliseconds(500));
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();

  // done of total steps finished.
  void Update(int done, int total);
  // Clears the bar's line, if it was drawn.
  void Finish();

  bool shown() const { return shown_; }

 private:
  std::FILE* out_;
  bool enabled_;
  std::chrono::milliseconds delay_;
  std::chrono::steady_clock::time_point start_;
  bool shown_ = false;
  int last_percent_ = -1;
};

}  // namespace tools::render
