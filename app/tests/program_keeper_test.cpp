// The keeper of a run's last picture as the built program finds and starts
// it: where it is looked for, what the run says when there is none, and that
// a signal ending the run while the picture is handed over keeps nothing.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "test_support/child_process.h"
#include "test_support/files.h"
#include "test_support/xvfb_session.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const std::string kLeakSuppressions =
    "LSAN_OPTIONS=print_suppressions=0:suppressions=" DIFFRACTION_TEST_LSAN_SUPPRESSIONS;
const std::string kSession = "100 50\n" + std::string(400, ' ') + "k";

class Keeper : public ::testing::Test {
 protected:
  void SetUp() override {
    TEST_SUPPORT_NEED_PROGRAMS({"Xvfb", "xdotool"});
    x_ = std::make_unique<test_support::XvfbSession>(1024, 768);
    ASSERT_TRUE(x_->Started());
  }

  // The visible windows named diffraction.
  int WindowCount() const {
    const auto found = x_->Shell("xdotool search --onlyvisible --name diffraction");
    if (!found) return 0;
    std::istringstream ids(*found);
    int count = 0;
    for (std::string id; ids >> id;) ++count;
    return count;
  }

  // Waits up to 10 seconds for `count` such windows.
  bool AwaitWindows(int count) const {
    for (int attempt = 0; attempt < 200; ++attempt) {
      if (WindowCount() == count) return true;
      std::this_thread::sleep_for(50ms);
    }
    return false;
  }

  test_support::ChildOptions Options(const std::string& program, const std::string& path) const {
    test_support::ChildOptions options;
    options.program = program;
    options.environment = {x_->DisplaySetting(), "SDL_AUDIODRIVER=dummy", kLeakSuppressions,
                           "PATH=" + path};
    options.passed_through = {"ASAN_OPTIONS", "UBSAN_OPTIONS", "HOME"};
    options.working_directory = test_support::MakeTempDirectory();
    options.input = {{kSession}};
    return options;
  }

  std::unique_ptr<test_support::XvfbSession> x_;
};

// A copy of the program with no keeper beside it: found on PATH it keeps the
// picture; found nowhere the run says so in one line, and ends as it would.
TEST_F(Keeper, IsLookedForBesideTheProgramThenOnPathAndItsAbsenceIsSaid) {
  const std::string alone = test_support::MakeTempDirectory();
  fs::copy_file(DIFFRACTION_PROGRAM, alone + "/diffraction");
  const std::string keeper_directory = test_support::MakeTempDirectory();
  fs::copy_file(fs::path(DIFFRACTION_PROGRAM).parent_path() / "diffraction-picture",
                keeper_directory + "/diffraction-picture");

  const auto on_path = test_support::RunChild(
      Options(alone + "/diffraction", "relative:" + keeper_directory + ":/usr/bin:/bin"));
  EXPECT_EQ(on_path.exit_status, 0) << on_path.errors;
  EXPECT_EQ(on_path.errors, "");
  EXPECT_TRUE(AwaitWindows(1)) << "the keeper on PATH shows no picture";
  const auto kept = x_->Shell("xdotool search --onlyvisible --name diffraction");
  ASSERT_TRUE(kept.has_value());
  x_->Shell("xdotool windowfocus --sync " + kept->substr(0, kept->find('\n')) + " key Escape");
  ASSERT_TRUE(AwaitWindows(0));

  if (fs::exists(DIFFRACTION_INSTALLED_KEEPER)) {
    GTEST_SKIP() << "a keeper is installed at " << DIFFRACTION_INSTALLED_KEEPER;
  }
  const auto nowhere = test_support::RunChild(Options(alone + "/diffraction", "/usr/bin:/bin"));
  EXPECT_EQ(nowhere.exit_status, 0);
  EXPECT_EQ(nowhere.errors,
            "diffraction: the picture could not be kept: diffraction-picture is not at " + alone +
                "/diffraction-picture, " DIFFRACTION_INSTALLED_KEEPER ", nor on PATH\n");
  EXPECT_EQ(WindowCount(), 0);
}

// The run is held by a tracer at the last step of the hand-over, after the
// keeper has its picture, and ended by SIGTERM there: the run ends with 255
// and its picture is not kept.
TEST_F(Keeper, ASignalDuringTheHandOverKeepsNothing) {
  TEST_SUPPORT_NEED_PROGRAMS({"strace"});
  const std::string work = test_support::MakeTempDirectory();
  if (test_support::RunToEnd(*test_support::FindProgram("strace"), {"-o", work + "/probe", "true"})
          .exit_status != 0) {
    GTEST_SKIP() << "strace cannot trace here";
  }
  test_support::ChildCommand command = Options("", "/usr/bin:/bin");
  command.program = *test_support::FindProgram("strace");
  command.arguments = {"-o",
                       work + "/trace",
                       "-e",
                       "trace=shutdown",
                       "-e",
                       "inject=shutdown:delay_exit=3000000",
                       DIFFRACTION_PROGRAM};
  test_support::RunningChild tracer(command);
  ASSERT_TRUE(tracer.started());
  ASSERT_TRUE(tracer.Write(kSession));
  // The run's window and the keeper's: the picture is handed over.
  ASSERT_TRUE(AwaitWindows(2)) << "the keeper never showed";
  // The tracer's one child is the program.
  const std::string tracer_task =
      "/proc/" + std::to_string(tracer.pid()) + "/task/" + std::to_string(tracer.pid());
  const int program = std::atoi(test_support::ReadFile(tracer_task + "/children").c_str());
  ASSERT_GT(program, 0);
  ASSERT_EQ(kill(program, SIGTERM), 0);
  EXPECT_EQ(tracer.Finish(10s), 255);
  EXPECT_TRUE(AwaitWindows(0)) << "a picture is kept of a run ended by a signal";
}

}  // namespace
