// A private tmux server for tests of programs in a terminal: its socket lies
// in a directory of its own, so it never meets the user's server or another
// test's.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "test_support/files.h"

namespace test_support {

class TmuxServer {
 public:
  TmuxServer();
  ~TmuxServer();  // ends the server and every pane in it
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // Runs one tmux command on this server, 20 seconds at most: its standard
  // output, or nothing when it failed.
  std::optional<std::string> Run(const std::vector<std::string>& arguments) const;

  // Starts a detached session of the given size in cells running the shell
  // command.
  bool NewSession(const std::string& name, int width, int height, const std::string& command) const;

  // The pane as `capture-pane -p` prints it, with the extra options given.
  std::optional<std::string> Capture(const std::vector<std::string>& options = {}) const;

  // Captures until the text shows: that capture, or nothing after the timeout.
  std::optional<std::string> WaitForText(
      const std::string& text, const std::vector<std::string>& options = {},
      std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

 private:
  TempDirectory directory_;
  std::string socket_;
};

}  // namespace test_support
