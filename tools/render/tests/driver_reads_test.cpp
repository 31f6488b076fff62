// The driver file as the renderer's run uses it: found, checked against the
// outputs and read, and opened once for all of that.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "render_child.h"
#include "test_support/files.h"

namespace tools::render {
namespace {

// Counts the opens of one file while it is watched. The closes are watched
// too: the system merges an event with the one before it while both are
// unread, so two opens in a row would count as one.
class OpenCounter {
 public:
  explicit OpenCounter(const fs::path& file)
      : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        watch_(fd_ >= 0 ? inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_CLOSE) : -1) {}
  ~OpenCounter() {
    if (fd_ >= 0) close(fd_);
  }
  OpenCounter(const OpenCounter&) = delete;
  OpenCounter& operator=(const OpenCounter&) = delete;

  bool Watching() const { return watch_ >= 0; }

  // The opens reported so far; every event is queued before the opener's
  // process is reaped.
  int Opens() {
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
      const ssize_t got = read(fd_, buffer.data(), buffer.size());
      if (got <= 0) break;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
        if ((event->mask & IN_OPEN) != 0) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
    return opens_;
  }

 private:
  int fd_;
  int watch_;
  int opens_ = 0;
};

struct Layout {
  const char* name;
  const char* program;
  // Where the driver file goes, from the working directory; the program is
  // copied to `program_place` when that is not empty.
  const char* driver_place;
  const char* program_place;
};

TEST(DriverFile, ARunOpensItOnceToFindItCheckItAndReadIt) {
  const std::string driver = test_support::ReadFile(DIFFRACTION_TEST_DRIVER_DIR "/EGAVGA.BGI");
  ASSERT_FALSE(driver.empty());
  const std::string installed_driver_place =
      fs::path("bin") / DIFFRACTION_INSTALL_DRIVER_FROM_PROGRAM / "EGAVGA.BGI";
  const Layout layouts[] = {
      {"in the working directory", DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE, "EGAVGA.BGI", ""},
      {"beside the installed program", DIFFRACTION_RENDER_PROGRAM_INSTALLED,
       installed_driver_place.c_str(), "bin/diffraction-render"},
  };
  for (const Layout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    const test_support::TempDirectory scratch;
    const fs::path& dir = scratch.path();
    const fs::path driver_file = (dir / layout.driver_place).lexically_normal();
    fs::create_directories(driver_file.parent_path());
    test_support::WriteFile(driver_file, driver);
    std::string program = layout.program;
    if (*layout.program_place != '\0') {
      const fs::path copy = dir / layout.program_place;
      fs::create_directories(copy.parent_path());
      fs::copy_file(program, copy);
      program = copy.string();
    }
    OpenCounter counter(driver_file);
    ASSERT_TRUE(counter.Watching());
    Start start;
    start.program = program;
    start.errors = dir / "errors.txt";
    start.working_path = {dir.string()};
    // Outputs too, so that each is checked against the driver file.
    const pid_t pid = StartChild(
        With(kRun, {"--png", (dir / "out.png").string(), "--field", (dir / "out.csv").string()}),
        start);
    ASSERT_EQ(ExitStatus(Reap(pid)), 0) << test_support::ReadFile(start.errors);
    EXPECT_TRUE(fs::exists(dir / "out.png"));
    EXPECT_EQ(counter.Opens(), 1);
  }
}

// The installed program copied somewhere alone: one line naming each place
// it looked in, beside itself first, and nothing on standard output.
TEST(DriverFile, ACopyAloneNamesEveryPlaceItLookedIn) {
  const test_support::TempDirectory scratch;
  const fs::path dir = fs::canonical(scratch.path());
  fs::create_directories(dir / "bin");
  fs::copy_file(DIFFRACTION_RENDER_PROGRAM_INSTALLED, dir / "bin" / "diffraction-render");
  const fs::path output = dir / "output.txt";
  Start start;
  start.program = (dir / "bin" / "diffraction-render").string();
  start.errors = dir / "errors.txt";
  start.working_path = {dir.string()};
  start.output = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const pid_t pid = StartChild(kRun, start);
  close(start.output);
  EXPECT_EQ(ExitStatus(Reap(pid)), 1);
  EXPECT_EQ(test_support::ReadFile(output), "");
  const std::string beside =
      (dir / "bin" / DIFFRACTION_INSTALL_DRIVER_FROM_PROGRAM / "EGAVGA.BGI").lexically_normal();
  const std::string errors = test_support::ReadFile(start.errors);
  EXPECT_TRUE(errors.starts_with("diffraction-render: no graphics driver file: looked for " +
                                 beside + ", "))
      << errors;
  EXPECT_TRUE(errors.ends_with("/EGAVGA.BGI and EGAVGA.BGI in the working directory\n")) << errors;
  EXPECT_EQ(std::count(errors.begin(), errors.end(), '\n'), 1) << errors;
}

}  // namespace
}  // namespace tools::render
