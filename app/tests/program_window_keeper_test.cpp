// The program's window and what outlives it: the keeper of the last picture,
// the X server going away during a run, and PrtScr's title.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "program_in_window.h"

namespace {

using namespace app::window_tests;
using namespace std::chrono_literals;

// Puts a shell script in the keeper's place beside a copy of the program and runs the same session
// twice. The script writes what it was started with into the working directory, so its files tell
// whether it ran and how it was detached.
TEST_F(ProgramInWindow, TheKeeperBesideTheProgramStartsDetachedAndOnlyForARealWindow) {
  const std::string work = test_support::MakeTempDirectory();
  std::filesystem::copy_file(DIFFRACTION_PROGRAM, work + "/diffraction");
  // Its descriptors are listed first, before the shell opens any of its own
  // (a shell keeps its script at 10 or above).
  test_support::WriteFile(work + "/diffraction-picture",
                          "#!/bin/sh\n"
                          "ls /proc/$$/fd > descriptors\n"
                          "p=/proc/$$\n"
                          "echo \"$(readlink $p/fd/0) $(readlink $p/fd/1) $(readlink $p/fd/2)"
                          " $(readlink $p/fd/3 | cut -d: -f1) session:$(cut -d' ' -f6 $p/stat)"
                          " pid:$$\" > started\n");
  std::filesystem::permissions(work + "/diffraction-picture", std::filesystem::perms::owner_all);
  // The two numbers, then 400 spaces that leave every cell open, then the k that ends the run.
  std::string session = "100\n50\n" + std::string(400, ' ') + "k";

  test_support::ChildOptions options;
  options.program = work + "/diffraction";
  options.working_directory = work;
  options.input = {{session}};
  options.environment = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  EXPECT_EQ(test_support::RunChild(options).exit_status, 0);
  // A script started detached may still be writing when the run has ended, so the check for a
  // missing file waits a little first.
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(std::filesystem::exists(work + "/started")) << "a keeper for a display nobody sees";

  options.environment = {"DISPLAY=" + x_->display(), "SDL_AUDIODRIVER=dummy", kLeakSuppressions};
  const auto start = std::chrono::steady_clock::now();
  const auto run = test_support::RunChild(options);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  // The script exits without answering on its socket, and the run still has to end promptly.
  EXPECT_LT(took, 5s);
  std::string started;
  // The shell creates the file before echo fills it, so an empty read counts as not there yet. 50
  // tries of 100 ms give it 5 seconds.
  for (int attempt = 0; attempt < 50 && started.empty(); ++attempt) {
    std::this_thread::sleep_for(100ms);
    started = test_support::ReadFile(work + "/started");
  }
  std::istringstream words(started);
  std::string in, out, err, socket, session_id, pid;
  words >> in >> out >> err >> socket >> session_id >> pid;
  EXPECT_EQ(in + " " + out + " " + err, "/dev/null /dev/null /dev/null");
  EXPECT_EQ(socket, "socket");
  // From the colon on, session:4242 and pid:4242 both give :4242. Field 6 of the stat file is the
  // session id, and it equals the process id only for a session's leader.
  EXPECT_EQ(session_id.substr(session_id.find(':')), pid.substr(pid.find(':')))
      << "the keeper is not in a session of its own";
  std::istringstream descriptors(test_support::ReadFile(work + "/descriptors"));
  int listed = 0;
  for (int fd = 0; descriptors >> fd; ++listed) {
    EXPECT_TRUE(fd <= 3 || fd >= 10) << "the keeper holds descriptor " << fd << " of the run";
  }
  // Descriptors 0 to 3 must be in the list. Without this count an empty list would pass, as the
  // loop above would have checked nothing.
  EXPECT_GE(listed, 4);
}

TEST_F(ProgramInWindow, TheXServerGoingAwayEndsTheRunAsAClosedWindow) {
  Start("100\n50\n");
  std::this_thread::sleep_for(300ms);
  // Destroys the server under the running program. x_ is empty from here on, so nothing below may
  // ask the display.
  x_.reset();
  // The result is read only after the join, when the run is over.
  program_.join();
  EXPECT_FALSE(result_.timed_out);
  EXPECT_EQ(result_.exit_status, 255);
  EXPECT_EQ(result_.errors, "");
  EXPECT_EQ(result_.output.find("^C"), std::string::npos) << result_.output;
}

TEST_F(ProgramInWindow, TheXServerGoingAwayGivesTheTerminalBack) {
  TEST_SUPPORT_NEED_PROGRAMS({"tmux"});
  const std::string work = test_support::MakeTempDirectory();
  const test_support::TmuxServer tmux;
  // The pane runs the program, then notes its status and the terminal's modes.
  test_support::WriteFile(work + "/run.sh", "cd '" + work + "'\nDISPLAY=" + x_->display() +
                                                " '" DIFFRACTION_PROGRAM "'\n" +
                                                "echo $? > status\nstty -a > modes\nsleep 60\n");
  ASSERT_TRUE(tmux.NewSession("program", 100, 30, "sh " + work + "/run.sh"));
  ASSERT_TRUE(tmux.WaitForText("(50-200):"));
  // One line answers both questions, so only the first prompt is waited for.
  tmux.Run({"send-keys", "-l", "100 50"});
  tmux.Run({"send-keys", "Enter"});
  // Waits until the window is visible. Taking the server away earlier would test a failed start
  // instead of a lost display.
  ASSERT_TRUE(x_->Shell("xdotool search --sync --onlyvisible --name diffraction").has_value());
  x_.reset();

  std::string status;
  for (int attempt = 0; attempt < 100 && status.empty(); ++attempt) {
    std::this_thread::sleep_for(100ms);
    status = test_support::ReadFile(work + "/status");
  }
  EXPECT_EQ(status, "255\n");
  // The script runs stty after it has written the status, so the modes file comes slightly later.
  std::this_thread::sleep_for(200ms);
  const std::string modes = test_support::ReadFile(work + "/modes");
  // stty prints a mode that is off with a minus in front, so the leading blank tells icanon from
  // -icanon. The blank after echo below keeps echoe and echok from matching.
  EXPECT_NE(modes.find(" icanon"), std::string::npos) << modes;
  EXPECT_NE(modes.find(" echo "), std::string::npos) << modes;
  const auto pane = tmux.Capture();
  ASSERT_TRUE(pane.has_value());
  EXPECT_EQ(pane->find("^C"), std::string::npos) << *pane;
  // These words are part of the message Xlib prints by itself when its server is lost.
  EXPECT_EQ(pane->find("X connection"), std::string::npos) << *pane;
}

TEST_F(ProgramInWindow, PrtScrSaysInTheTitleWhereThePictureWentOrThatItWasNotSaved) {
  Start("100\n50\n");
  ASSERT_TRUE(x_->Shell("xdotool key Print").has_value());
  const std::string saved_prefix = "diffraction: picture saved as " + working_directory_ + "/";
  const std::string title = AwaitTitle(window_, Beginning(saved_prefix));
  // rfind from position 0 can match only at the start, so this asks whether the title begins with
  // the prefix. What follows the prefix is the file's name.
  ASSERT_EQ(title.rfind(saved_prefix, 0), 0u) << title;
  const std::string name = title.substr(saved_prefix.size());
  EXPECT_TRUE(std::filesystem::exists(working_directory_ + "/" + name)) << name;
  // The notice goes again after a few seconds, with nothing else done.
  EXPECT_EQ(AwaitTitle(window_, IsPlainTitle), "diffraction");

  // A directory nothing can be written into (gone while the run goes on:
  // root may write into a read-only one).
  std::filesystem::remove_all(working_directory_);
  ASSERT_TRUE(x_->Shell("xdotool key Print").has_value());
  const std::string failed_prefix = "diffraction: picture not saved as ";
  const std::string failed = AwaitTitle(window_, Beginning(failed_prefix));
  EXPECT_EQ(failed.rfind(failed_prefix, 0), 0u) << failed;
  // The system's text for ENOENT, so the title has to give the real cause and not just the
  // failure.
  EXPECT_NE(failed.find("(No such file or directory)"), std::string::npos) << failed;
}

}  // namespace
