// The built program on a machine without a display, in a terminal (tmux):
// the prompts, the 400 cells and "k" are typed into the pane, and the picture
// drawn in the terminal stays on its screen after the run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/subprocess.h"
#include "support/x11_session.h"

namespace {

using namespace std::chrono_literals;

class TmuxServer {
 public:
  TmuxServer() : socket_(testing_support::MakeTempDirectory() + "/tmux.sock") {}
  ~TmuxServer() { Run("kill-server"); }
  TmuxServer(const TmuxServer&) = delete;
  TmuxServer& operator=(const TmuxServer&) = delete;

  // A tmux command; its standard output, or nothing when it failed.
  std::optional<std::string> Run(const std::string& arguments) const {
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY -u TMUX tmux -S '" + socket_ +
                                "' " + arguments + " 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return std::nullopt;
    std::string output;
    char buffer[4096];
    std::size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    if (pclose(pipe) != 0) return std::nullopt;
    return output;
  }

 private:
  std::string socket_;
};

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ProgramInTerminal, RunsFromThePromptsToKAndThePictureStays) {
  if (!testing_support::HavePrograms({"tmux"})) GTEST_SKIP() << "tmux is not installed";
  const std::string work = testing_support::MakeTempDirectory();
  const std::string status_file = work + "/status";
  TmuxServer tmux;
  // The pane runs the program, then notes its status and stays open.
  const std::string script = work + "/run.sh";
  std::ofstream(script) << "cd '" << work << "'\n"
                        << "TERM=xterm-256color COLORTERM=truecolor '" << DIFFRACTION_PROGRAM << "'\n"
                        << "echo $? > '" << status_file << "'\n"
                        << "sleep 60\n";
  ASSERT_TRUE(tmux.Run("new-session -d -x 200 -y 70 'sh " + script + "'").has_value());

  auto wait_for_text = [&](const std::string& text) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      const auto pane = tmux.Run("capture-pane -p");
      if (pane && pane->find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  };
  ASSERT_TRUE(wait_for_text("Podaj d\u0142ugo\u015b\u0107 fali (50-200):"));
  tmux.Run("send-keys -l '100'");
  tmux.Run("send-keys Enter");
  ASSERT_TRUE(wait_for_text("Podaj odleg\u0142o\u015b\u0107 do ekranu (20-100):"));
  tmux.Run("send-keys -l '50'");
  tmux.Run("send-keys Enter");

  // A single slit: column 10 open.
  std::string cells;
  for (int a = 1; a <= 20; ++a) cells += std::string(20, a == 10 ? ' ' : 'x');
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(tmux.Run("send-keys -l '" + cells + "'").has_value());
  std::this_thread::sleep_for(2s);
  tmux.Run("send-keys -l k");

  std::string status;
  for (int attempt = 0; attempt < 900 && status.empty(); ++attempt) {
    std::this_thread::sleep_for(100ms);
    status = ReadFile(status_file);
  }
  EXPECT_EQ(status, "0\n");

  const auto pane = tmux.Run("capture-pane -p -e -S -200");
  ASSERT_TRUE(pane.has_value());
  // The picture is drawn with half blocks in colour and is still there.
  EXPECT_NE(pane->find("\u2580"), std::string::npos) << *pane;
  EXPECT_NE(pane->find("\x1b["), std::string::npos);
  // Below it the prompts went first: they stay above the picture.
  EXPECT_LT(pane->find("Podaj"), pane->find("\u2580"));
}

}  // namespace
