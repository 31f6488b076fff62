// The built program in a real window on a private X server: the numbers come
// through the pipe, the 400 cells and the final "k" are typed into the window
// as real key events, and the window's pixels are compared with the screen
// the run must show, built here from the geometry of cells and blocks and
// the band table.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "program_in_window.h"

namespace {

using namespace app::window_tests;
using namespace std::chrono_literals;

TEST_F(ProgramInWindow, KeysTypedIntoTheWindowBuildTheBarrierAndKEndsTheRun) {
  Start("100\n50\n");
  ASSERT_TRUE(x_->Shell("xdotool key --delay 2" + CellKeys()).has_value());
  const RgbImage expected =
      test_support::ImageOf(ExpectedEndScreen(ComputedField(100, 50)), platform::DriverPalette());
  EXPECT_EQ(AwaitScreen(expected), "") << "the window never showed the expected end screen";
  EndWithK();
}

TEST_F(ProgramInWindow, BatchPictureIsTheEndScreenOfAPipedRun) {
  std::string cells;
  std::string barrier_file;
  for (int b = 1; b <= 20; ++b) {
    for (int a = 1; a <= 20; ++a) barrier_file += IsOpen(a, b) ? '.' : '#';
    barrier_file += '\n';
  }
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) cells += IsOpen(a, b) ? ' ' : '#';
  }
  const std::string work = test_support::MakeTempDirectory();
  std::ofstream(work + "/barrier.txt") << barrier_file;
  test_support::ChildOptions render;
  render.program = DIFFRACTION_RENDER_PROGRAM;
  render.arguments = {"--wavelength",        "70",    "--distance",       "35", "--aperture",
                      work + "/barrier.txt", "--png", work + "/batch.png"};
  const auto rendered = test_support::RunChild(render);
  ASSERT_EQ(rendered.exit_status, 0) << rendered.errors;
  const auto batch = test_support::ReadPng(work + "/batch.png");
  ASSERT_TRUE(batch.has_value());

  Start("70\n35\n" + cells);
  EXPECT_EQ(AwaitScreen(*batch), "") << "the window never showed the batch picture";
  EndWithK();
}

TEST_F(ProgramInWindow, AfterKThePictureStaysInAWindowOfItsOwnUntilEscape) {
  std::string cells;
  for (int a = 1; a <= 20; ++a) {
    for (int b = 1; b <= 20; ++b) cells += IsOpen(a, b) ? ' ' : '#';
  }
  Start("100\n50\n" + cells);
  const RgbImage expected =
      test_support::ImageOf(ExpectedEndScreen(ComputedField(100, 50)), platform::DriverPalette());
  ASSERT_EQ(AwaitScreen(expected), "");
  const Geometry place = GeometryOf(window_);

  const auto k_sent = std::chrono::steady_clock::now();
  EndWithK();
  const auto exit_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(ended_ - k_sent).count();
  std::printf("from the k to the end of the run: %lld ms\n", static_cast<long long>(exit_ms));
  EXPECT_LT(exit_ms, 2000) << "the program waited for its picture's window";

  std::this_thread::sleep_for(1s);
  const std::string kept = AwaitOtherWindow(window_);
  ASSERT_NE(kept, "") << "no window shows the picture after the run";
  EXPECT_EQ(GeometryOf(kept), place);
  EXPECT_EQ(CompareOnScreen(place, expected), "");

  // PrtScr works in it as in the run's window, and the title says so.
  ASSERT_TRUE(x_->Shell("xdotool windowfocus --sync " + kept + " key Print").has_value());
  const std::string saved_prefix = "diffraction: picture saved as " + working_directory_ + "/";
  const std::string title = AwaitTitle(kept, Beginning(saved_prefix));
  ASSERT_EQ(title.rfind(saved_prefix, 0), 0u) << title;
  const auto saved =
      test_support::ReadPng(working_directory_ + "/" + title.substr(saved_prefix.size()));
  ASSERT_TRUE(saved.has_value()) << title;
  EXPECT_EQ(test_support::CompareScaled(*saved, expected, 1), "");

  const pid_t keeper = OwnerOf(kept);
  ASSERT_GT(keeper, 0);
  ASSERT_TRUE(x_->Shell("xdotool windowfocus --sync " + kept + " key Escape").has_value());
  EXPECT_TRUE(AwaitNoWindow()) << "Escape left the picture's window up";
  EXPECT_TRUE(AwaitProcessEnd(keeper)) << "the picture's process outlived its window";
}

TEST_F(ProgramInWindow, AStopLeavesItsDotsOnTheScreenUntilTheDisplayGoes) {
  const RgbImage expected = AllOpaqueStopScreen();
  ASSERT_GT(expected.width, 0);
  StartProgram("100\n50\n" + std::string(400, '#'));
  program_.join();
  EXPECT_EQ(result_.exit_status, 200) << result_.errors;
  EXPECT_NE(result_.output.find("Runtime error 200 at 0005:0002."), std::string::npos);

  std::this_thread::sleep_for(1s);
  const std::string kept = AwaitOtherWindow("");
  ASSERT_NE(kept, "") << "the stop took the dots away";
  EXPECT_EQ(CompareOnScreen(GeometryOf(kept), expected), "");

  // Nothing is left behind once the display is gone.
  const pid_t keeper = OwnerOf(kept);
  ASSERT_GT(keeper, 0);
  x_.reset();
  EXPECT_TRUE(AwaitProcessEnd(keeper)) << "the picture's process outlived its display";
}

// A stand-in for the keeper beside a copy of the program: it notes how it
// was started and never answers, so the program gives up on it after its
// time limit.

}  // namespace
