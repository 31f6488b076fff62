/*
 * Draws a progress bar on one line, going back over it with a carriage return. Update stays silent
 * until the delay has passed and then prints only when the percentage changes; Finish wipes the
 * bar, at the latest on destruction.
 */
#include "tools/render/progress_bar.h"

#include <string>

namespace tools::render {

namespace {
// Finish blanks 7 columns more than this: two brackets, a space and four for the percentage.
constexpr int kWidth = 40;
}

ProgressBar::ProgressBar(std::FILE* out, bool enabled, std::chrono::milliseconds delay)
    : out_(out), enabled_(enabled), delay_(delay), start_(std::chrono::steady_clock::now()) {}

ProgressBar::~ProgressBar() {
  Finish();
}

void ProgressBar::Update(int done, int total) {
  if (!enabled_ || total <= 0) return;
  if (!shown_ && std::chrono::steady_clock::now() - start_ < delay_) return;
  const int percent = done * 100 / total;
  if (percent == last_percent_) return;
  last_percent_ = percent;
  shown_ = true;
  const int filled = done * kWidth / total;
  std::string bar(static_cast<std::size_t>(filled), '#');
  bar.append(static_cast<std::size_t>(kWidth - filled), '.');
  std::fprintf(out_, "\r[%s] %3d%%", bar.c_str(), percent);
  std::fflush(out_);
}

void ProgressBar::Finish() {
  if (!shown_) return;
  // Blanks over the bar, then back to the start of the line.
  std::fprintf(out_, "\r%*s\r", kWidth + 7, "");
  std::fflush(out_);
  shown_ = false;
}

}  // namespace tools::render
