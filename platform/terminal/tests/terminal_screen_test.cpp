// The terminal display inside GNU screen, itself in a tmux pane that stands
// for the outer terminal. screen turns an application string it does not
// know (the kitty query is one) into its hardstatus, which it shows as the
// outer terminal's title where that terminal has one: here the tmux pane's
// title, read back after a whole run of the probe.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/tmux_server.h"

namespace {

TEST(TerminalInScreenTest, NothingTheDisplayAsksBecomesTheOuterTerminalsTitle) {
  TEST_SUPPORT_NEED_PROGRAMS({"tmux", "screen"});
  const test_support::TempDirectory scratch;
  const std::string work = scratch.path().string();
  // screen's own sockets and settings, apart from the user's: the outer
  // terminal (an xterm to screen) shows the hardstatus as its title.
  const std::string sockets = work + "/sockets";
  std::filesystem::create_directory(sockets);
  std::filesystem::permissions(sockets, std::filesystem::perms::owner_all);
  std::ofstream(work + "/screenrc") << "startup_message off\n"
                                       "hardstatus off\n"
                                       "hardstatus string \"%h\"\n"
                                       "termcapinfo xterm* hs:ts=\\E]0;:fs=\\007:ds=\\E]0;\\007\n";
  // The tmux around screen is only its terminal (TMUX unset for the
  // probe). How the program finds itself inside screen: as screen starts it
  // (STY and TERM=screen), without STY (as sudo leaves it), and with a TERM
  // of the user's own choosing.
  struct Case {
    const char* name;
    const char* environment;
  };
  for (const Case& each : {Case{"as screen starts it", ""}, Case{"without STY", "-u STY"},
                           Case{"TERM=xterm-256color", "TERM=xterm-256color"}}) {
    SCOPED_TRACE(each.name);
    const std::string probe = std::string("sleep 1; env -u DISPLAY -u WAYLAND_DISPLAY ") +
                              "-u SDL_VIDEODRIVER -u TMUX " + each.environment + " " +
                              DIFFRACTION_TEST_TERMINAL_PROBE + " " + DIFFRACTION_TEST_DRIVER_DIR +
                              "; echo probe-exit=$?; sleep 60";
    std::string command = "env TERM=xterm SCREENDIR='";
    command += sockets;
    command += "' screen -c '";
    command += work;
    command += "/screenrc' sh -c '";
    command += probe;
    command += "'";
    const test_support::TmuxServer tmux;
    ASSERT_TRUE(tmux.NewSession("outer", 120, 40, command));
    const auto title = [&] {
      return tmux.Run({"display-message", "-p", "-t", "outer", "#{pane_title}"});
    };
    const auto before = title();
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(tmux.WaitForText("probe prompt", {"-t", "outer"}).has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the questions and their wait
    ASSERT_TRUE(tmux.Run({"send-keys", "-t", "outer", "x"}).has_value());
    ASSERT_TRUE(tmux.WaitForText("probe-exit=0", {"-t", "outer"}).has_value());
    EXPECT_EQ(title(), before);
  }
}

}  // namespace
