// The built program in a terminal (tmux) under dash, a shell that restores
// nothing of the terminal after its command: a signal that ends the run
// leaves the terminal's modes and its cursor as they were before.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/tmux_server.h"

namespace {

using namespace std::chrono_literals;

// The first child of `pid` (from /proc), or -1.
pid_t FirstChild(pid_t pid) {
  const std::string children = test_support::ReadFile("/proc/" + std::to_string(pid) + "/task/" +
                                                      std::to_string(pid) + "/children");
  try {
    return children.empty() ? -1 : std::stoi(children);
  } catch (const std::exception&) {
    return -1;
  }
}

std::string WaitForFile(const std::string& path) {
  std::string text;
  for (int attempt = 0; attempt < 200 && text.empty(); ++attempt) {
    std::this_thread::sleep_for(50ms);
    text = test_support::ReadFile(path);
  }
  return text;
}

TEST(ProgramUnderDash, AnEndingSignalGivesTheTerminalsModesAndCursorBack) {
  TEST_SUPPORT_NEED_PROGRAMS({"tmux", "dash", "stty"});
  for (const int signal_number : {SIGUSR1, SIGALRM, SIGTERM, SIGXCPU}) {
    const test_support::TempDirectory scratch;
    const std::string work = scratch.path().string();
    const test_support::TmuxServer tmux;
    const std::string script = work + "/run.sh";
    std::ofstream(script) << "cd '" << work << "'\n"
                          << "stty -g > before\n"
                          << "env -u DISPLAY -u WAYLAND_DISPLAY TERM=xterm-256color '"
                          << DIFFRACTION_PROGRAM << "'\n"
                          << "echo $? > status.tmp\n"
                          << "stty -g > after\n"
                          << "mv status.tmp status\n"
                          << "sleep 60\n";
    ASSERT_TRUE(tmux.NewSession("program", 200, 70, "dash " + script));
    ASSERT_TRUE(tmux.WaitForText("Podaj d\u0142ugo\u015b\u0107 fali (50-200):"));
    tmux.Run({"send-keys", "-l", "100 50"});
    tmux.Run({"send-keys", "Enter"});
    // The barrier's frame drawn in the terminal: the cursor is hidden now.
    ASSERT_TRUE(tmux.WaitForText("\u2580"));
    const auto shell = tmux.Run({"display-message", "-p", "#{pane_pid}"});
    ASSERT_TRUE(shell.has_value());
    const pid_t program = FirstChild(std::stoi(*shell));
    ASSERT_GT(program, 0);
    ASSERT_EQ(kill(program, signal_number), 0);

    const std::string status = WaitForFile(work + "/status");
    const std::string name = strsignal(signal_number);
    EXPECT_EQ(status, std::to_string(signal_number == SIGTERM ? 255 : 128 + signal_number) + "\n")
        << name;
    EXPECT_EQ(test_support::ReadFile(work + "/after"), test_support::ReadFile(work + "/before"))
        << name << ": the terminal's modes are not given back";
    const auto cursor = tmux.Run({"display-message", "-p", "#{cursor_flag}"});
    EXPECT_EQ(cursor.value_or(""), "1\n") << name << ": the cursor is left hidden";
  }
}

}  // namespace
