// The web page as the run's keyboard and console: its key presses as the
// keyboard's key source, its console area as the console's output
// (web/diffraction-page.js is the other side).
#pragma once

#include <memory>

namespace platform {

// Held by the page's main for the run, given back on every way out: while
// it lives the page's key presses reach the keyboard and the console writes
// to the page's console area.
class PageSession {
 public:
  PageSession();
  ~PageSession();
  PageSession(const PageSession&) = delete;
  PageSession& operator=(const PageSession&) = delete;

 private:
  class Keys;
  class Console;
  std::unique_ptr<Keys> keys_;
  std::unique_ptr<Console> console_;
};

// Tells the page that the run has ended with this exit status.
void ReportRunEnded(int status);

}  // namespace platform
