/*
 * Drives a private tmux server by running the tmux client anew for each command. Starting
 * sessions, capturing panes and ending the server all pass through Run, which finds tmux, points
 * it at this object's socket and yields nothing on failure. Constructing the object starts no
 * server; the first new-session does.
 */
#include "test_support/tmux_server.h"

#include <thread>

#include "test_support/child_process.h"

namespace test_support {

namespace {

// The panes run in a terminal, not on a display; the locale and TERM come
// along so tmux reads and writes UTF-8 as the test's own shell would.
std::vector<std::string> PassedThroughToTmux() {
  std::vector<std::string> names;
  for (std::string& name : DefaultPassedThrough()) {
    if (name != "DISPLAY" && name != "XAUTHORITY") names.push_back(std::move(name));
  }
  for (const char* name : {"TERM", "LANG", "LC_ALL", "LC_CTYPE", "TMPDIR"})
    names.emplace_back(name);
  return names;
}

}  // namespace

// `directory_` is declared before `socket_`, so it already exists when the path is built.
TmuxServer::TmuxServer() : socket_((directory_.path() / "tmux.sock").string()) {}

// Members are destroyed after this body, so the socket is still there for the command.
TmuxServer::~TmuxServer() {
  (void)Run({"kill-server"});
}

std::optional<std::string> TmuxServer::Run(const std::vector<std::string>& arguments) const {
  const std::optional<std::string> tmux = FindProgram("tmux");
  if (!tmux) return std::nullopt;
  ChildOptions options;
  options.program = *tmux;
  // No user configuration: the server is the same on every machine.
  options.arguments = {"-S", socket_, "-f", "/dev/null"};
  options.arguments.insert(options.arguments.end(), arguments.begin(), arguments.end());
  options.passed_through = PassedThroughToTmux();
  options.timeout = std::chrono::seconds(20);
  const ChildResult result = RunChild(options);
  if (result.exit_status != 0) return std::nullopt;
  return result.output;
}

bool TmuxServer::NewSession(const std::string& name, int width, int height,
                            const std::string& command) const {
  // With -d the client returns while the session runs on; 80 by 25 cells becomes "-x 80 -y 25".
  return Run({"new-session", "-d", "-x", std::to_string(width), "-y", std::to_string(height), "-s",
              name, command})
      .has_value();
}

std::optional<std::string> TmuxServer::Capture(const std::vector<std::string>& options) const {
  std::vector<std::string> arguments = {"capture-pane", "-p"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  return Run(arguments);
}

std::optional<std::string> TmuxServer::WaitForText(const std::string& text,
                                                   const std::vector<std::string>& options,
                                                   std::chrono::milliseconds timeout) const {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    // Captures before checking the clock, so even a zero timeout looks once. A failed capture
    // counts as text not yet shown and is tried again.
    if (auto pane = Capture(options); pane && pane->find(text) != std::string::npos) return pane;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace test_support
