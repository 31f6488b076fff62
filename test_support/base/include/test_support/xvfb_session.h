// A private X server (Xvfb) for tests of real windows.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace test_support {

class XvfbSession {
 public:
  // Starts Xvfb with one true-colour screen of the given size on a free
  // display drawn at random from a wide range, so that its number is not
  // the next server's on this machine once it is gone; check Started().
  XvfbSession(int width, int height);
  ~XvfbSession();
  XvfbSession(const XvfbSession&) = delete;
  XvfbSession& operator=(const XvfbSession&) = delete;

  bool Started() const { return pid_ > 0 && !display_.empty(); }
  // ":N", for the DISPLAY of the programs started on it.
  const std::string& display() const { return display_; }
  // "DISPLAY=:N", for a child's environment.
  std::string DisplaySetting() const { return "DISPLAY=" + display_; }

  // Runs a shell command on this display, 20 seconds at most: its standard
  // output, or nothing when it failed or took too long.
  std::optional<std::string> Shell(const std::string& command) const;

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace test_support
