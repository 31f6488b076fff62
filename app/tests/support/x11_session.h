// A private X server (Xvfb) for tests of the real window, and screenshots of
// a window read back as RGB pixels.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row by row
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// Parses an XWD screenshot (ZPixmap, 24 or 32 bits per pixel).
std::optional<RgbImage> ParseXwd(const std::string& bytes);

class XvfbSession {
 public:
  // Starts Xvfb with one screen of the given size; check Started().
  XvfbSession(int width, int height);
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool Started() const { return pid_ > 0 && !display_.empty(); }
  // ":N", for the DISPLAY of the programs started on it.
  const std::string& display() const { return display_; }

  // Runs a shell command with DISPLAY set; returns its standard output, or
  // nothing when it failed.
  std::optional<std::string> Shell(const std::string& command) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// True when the named programs are on the PATH.
bool HavePrograms(const std::vector<std::string>& names);

}  // namespace testing_support
