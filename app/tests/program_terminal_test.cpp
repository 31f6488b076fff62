// The built program on a machine without a display, in a terminal (tmux):
// the prompts, the 400 cells and "k" are typed into the pane, and the picture
// drawn in the terminal stays on its screen after the run.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "program_texts.h"
#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/tmux_server.h"
#include "test_support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;

TEST(ProgramInTerminal, RunsFromThePromptsToKAndThePictureStays) {
  TEST_SUPPORT_NEED_PROGRAMS({"tmux"});
  const test_support::TempDirectory scratch;
  const std::string work = scratch.path().string();
  const std::string status_file = work + "/status";
  const test_support::TmuxServer tmux;
  // The pane runs the program, then notes its status and stays open.
  const std::string script = work + "/run.sh";
  std::ofstream(script) << "cd '" << work << "'\n"
                        << "TERM=xterm-256color COLORTERM=truecolor '" << DIFFRACTION_PROGRAM
                        << "'\n"
                        << "echo $? > '" << status_file << "'\n"
                        << "sleep 60\n";
  ASSERT_TRUE(tmux.NewSession("program", 200, 70, "sh " + script));

  ASSERT_TRUE(tmux.WaitForText(app::test_texts::kPromptWavelength));
  tmux.Run({"send-keys", "-l", "100"});
  tmux.Run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux.WaitForText(app::test_texts::kPromptDistance));
  tmux.Run({"send-keys", "-l", "50"});
  tmux.Run({"send-keys", "Enter"});

  // A single slit: column 10 open.
  std::string cells;
  for (int a = 1; a <= 20; ++a) cells += std::string(20, a == 10 ? ' ' : 'x');
  std::this_thread::sleep_for(300ms);
  ASSERT_TRUE(tmux.Run({"send-keys", "-l", cells}).has_value());
  std::this_thread::sleep_for(2s);
  tmux.Run({"send-keys", "-l", "k"});

  std::string status;
  for (int attempt = 0; attempt < 900 && status.empty(); ++attempt) {
    std::this_thread::sleep_for(100ms);
    status = test_support::ReadFile(status_file);
  }
  EXPECT_EQ(status, "0\n");

  const auto pane = tmux.Capture({"-e", "-S", "-200"});
  ASSERT_TRUE(pane.has_value());
  // The picture is drawn with half blocks in colour and is still there.
  EXPECT_NE(pane->find("\u2580"), std::string::npos) << *pane;
  EXPECT_NE(pane->find("\x1b["), std::string::npos);
  // Below it the prompts went first: they stay above the picture.
  EXPECT_LT(pane->find("Podaj"), pane->find("\u2580"));
}

TEST(ProgramInTerminal, CtrlZWhereNoShellCanContinueTheRunChangesNothing) {
  // The program is the pane's own process: a stop would be discarded, and
  // the run goes on; the picture and the prompts above it stay as they are.
  TEST_SUPPORT_NEED_PROGRAMS({"tmux"});
  const test_support::TmuxServer tmux;
  ASSERT_TRUE(tmux.NewSession("alone", 510, 190,
                              std::string("exec env -u DISPLAY -u WAYLAND_DISPLAY "
                                          "TERM=xterm-256color COLORTERM=truecolor '") +
                                  DIFFRACTION_PROGRAM + "'"));
  ASSERT_TRUE(tmux.WaitForText("Podaj d\u0142ugo\u015b\u0107 fali (50-200):"));
  tmux.Run({"send-keys", "-l", "100"});
  tmux.Run({"send-keys", "Enter"});
  ASSERT_TRUE(tmux.WaitForText("Podaj odleg\u0142o\u015b\u0107 do ekranu (20-100):"));
  tmux.Run({"send-keys", "-l", "50"});
  tmux.Run({"send-keys", "Enter"});
  std::this_thread::sleep_for(1500ms);
  const auto before = tmux.Capture({"-e"});
  ASSERT_TRUE(before.has_value());
  ASSERT_NE(before->find("\u2580"), std::string::npos) << "no picture yet";
  tmux.Run({"send-keys", "C-z"});
  std::this_thread::sleep_for(1500ms);
  const auto after = tmux.Capture({"-e"});
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(*after, *before) << "the pane changed after Ctrl-Z";
  // And the run goes on: a cell typed now is drawn.
  tmux.Run({"send-keys", "-l", "x"});
  std::this_thread::sleep_for(1000ms);
  const auto typed = tmux.Capture({"-e"});
  ASSERT_TRUE(typed.has_value());
  EXPECT_NE(*typed, *before);
}

TEST(ProgramInTerminal, TheDisplaySettingKeepsToTheDisplayItNames) {
  // A live X server: without the setting the run would open a window.
  TEST_SUPPORT_NEED_PROGRAMS({"tmux", "Xvfb"});
  const test_support::XvfbSession x(800, 600);
  ASSERT_TRUE(x.Started());
  struct Case {
    std::string environment;
    std::string shows;  // in the pane after the numbers
  };
  const Case cases[] = {
      {"DIFFRACTION_DISPLAY=terminal " + x.DisplaySetting(), "\u2580"},
      {"-u DISPLAY -u WAYLAND_DISPLAY DIFFRACTION_DISPLAY=window",
       "BGI Error: Graphics not initialized (use InitGraph)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.environment);
    const test_support::TmuxServer tmux;
    ASSERT_TRUE(
        tmux.NewSession("setting", 200, 60,
                        "env " + c.environment +
                            " TERM=xterm-256color COLORTERM=truecolor SDL_AUDIODRIVER=dummy '" +
                            DIFFRACTION_PROGRAM + "'; sleep 60"));
    ASSERT_TRUE(tmux.WaitForText("Podaj d\u0142ugo\u015b\u0107 fali (50-200):"));
    tmux.Run({"send-keys", "-l", "100"});
    tmux.Run({"send-keys", "Enter"});
    ASSERT_TRUE(tmux.WaitForText("Podaj odleg\u0142o\u015b\u0107 do ekranu (20-100):"));
    tmux.Run({"send-keys", "-l", "50"});
    tmux.Run({"send-keys", "Enter"});
    EXPECT_TRUE(tmux.WaitForText(c.shows, {}, 10s).has_value());
    EXPECT_FALSE(x.Shell("xdotool search --onlyvisible --name diffraction").has_value())
        << "a window opened";
  }
}

}  // namespace
