// diffraction-render's outputs where the file system works against it: a
// regular file reached through the kernel's links, a file size limit, long
// names and deep working directories.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "render_child.h"
#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::render {
namespace {

// A regular file is replaced by a rename wherever it lives, also where its
// path leads through the kernel's own links; a failed write leaves it whole.
TEST(RegularFiles, AreReplacedWholeWhereverThePathLeads) {
  const test_support::TempDirectory scratch;
  std::optional<test_support::TempDirectory> shared_memory;
  struct Place {
    std::string what;
    fs::path directory;                     // where the file lies
    std::vector<std::string> working_path;  // the child's working directory
    std::string path;                       // the path the child is given
  };
  std::vector<Place> places = {
      {"through /proc/self/cwd",
       scratch.path(),
       {scratch.path().string()},
       "/proc/self/cwd/target.csv"},
      {"through /proc/self/root",
       scratch.path(),
       {},
       "/proc/self/root" + scratch.path().string() + "/target.csv"},
  };
  // A folder of our own in /dev/shm, a file system of regular files under /dev.
  const fs::path shm = "/dev/shm";
  if (access(shm.c_str(), W_OK) == 0) {
    char name[] = "/dev/shm/render-test.XXXXXX";
    if (mkdtemp(name) != nullptr) {
      places.push_back({"in /dev/shm", name, {}, std::string(name) + "/target.csv"});
    }
  }
  const std::string expected = Expected(kRun, "--field", "target.csv");
  for (const Place& place : places) {
    SCOPED_TRACE(place.what);
    const fs::path file = place.directory / "target.csv";
    for (const bool limited : {true, false}) {
      SCOPED_TRACE(limited ? "the size limited to 10 KB" : "no limit");
      test_support::WriteFile(file, kKept);
      const ino_t before = Inode(file);
      Start start;
      start.errors = scratch.path() / "errors.txt";
      start.working_path = place.working_path;
      if (limited) start.file_size_limit = 10240;
      // The limit's signal ignored here, so this shows where the file is
      // written, not how the limit ends the run (below).
      start.ignored = {SIGXFSZ};
      const int status = ExitStatus(Reap(StartChild(With(kRun, {"--field", place.path}), start)));
      if (limited) {
        EXPECT_EQ(status, 2);
        EXPECT_NE(test_support::ReadFile(start.errors).find("File too large"), std::string::npos)
            << test_support::ReadFile(start.errors);
        EXPECT_EQ(test_support::ReadFile(file), kKept);
      } else {
        EXPECT_EQ(status, 0) << test_support::ReadFile(start.errors);
        EXPECT_TRUE(test_support::ReadFile(file) == expected);
        EXPECT_NE(Inode(file), before) << "written in place, not renamed over";
      }
      std::set<std::string> left = Entries(place.directory);
      left.erase("errors.txt");
      EXPECT_EQ(left, std::set<std::string>{"target.csv"});
    }
  }
  if (places.size() == 3) fs::remove_all(places.back().directory);
}

// The file size limit ends no run by its signal: the write fails, the run
// says so and leaves nothing, for every kind of output.
TEST(FileSizeLimit, IsAWriteErrorThatLeavesNothing) {
  for (const auto& [option, name] : std::vector<std::pair<std::string, std::string>>{
           {"--field", "target.csv"}, {"--png", "target.png"}, {"--figure", "target.svg"}}) {
    SCOPED_TRACE(option);
    const test_support::TempDirectory scratch;
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    Start start;
    start.errors = scratch.path() / "errors.txt";
    start.file_size_limit = 1024;
    const int status =
        ExitStatus(Reap(StartChild(With(kRun, {option, (out / name).string()}), start)));
    EXPECT_EQ(status, 2);
    EXPECT_EQ(test_support::ReadFile(start.errors),
              "diffraction-render: cannot write " + (out / name).string() + ": File too large\n");
    EXPECT_TRUE(fs::is_empty(out));
  }
}

// Removes a tree too deep for one path, one directory descriptor at a time.
void RemoveDeepTree(int parent, const std::string& name) {
  const int fd = openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) {
    std::vector<std::string> names;
    if (DIR* dir = fdopendir(dup(fd))) {
      while (const dirent* entry = readdir(dir)) {
        const std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.push_back(entry_name);
      }
      closedir(dir);
    }
    for (const std::string& entry_name : names) {
      if (unlinkat(fd, entry_name.c_str(), 0) != 0) RemoveDeepTree(fd, entry_name);
    }
    close(fd);
  }
  unlinkat(parent, name.c_str(), AT_REMOVEDIR);
}

TEST(OutputNames, LongNamesAndDeepWorkingDirectoriesWork) {
  const test_support::TempDirectory scratch;
  const fs::path top = scratch.path() / "top";
  fs::create_directory(top);
  // The longest names a directory takes, and a working directory whose own
  // path is longer than any path the system takes at once.
  const std::string field(255, 'c');
  const std::string png = std::string(251, 'p') + ".png";
  const std::string figure = std::string(251, 'f') + ".svg";
  const std::string step(200, 'd');
  constexpr int kDepth = 24;  // 24 × 201 bytes, beyond PATH_MAX
  std::vector<std::string> deep = {top.string()};
  int at = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int k = 0; k < kDepth; ++k) {
    ASSERT_EQ(mkdirat(at, step.c_str(), 0700), 0) << std::strerror(errno);
    const int next = openat(at, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = next;
    deep.push_back(step);
  }
  const int deepest = at;

  struct Case {
    std::string what;
    std::vector<std::string> working_path;
    std::vector<std::string> outputs;
  };
  const std::vector<Case> cases = {
      {"names of 255 bytes", {top.string()}, {"--field", field, "--png", png, "--figure", figure}},
      {"a deep working directory", deep, {"--field", "deep.csv", "--png", "deep.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start start;
    start.errors = scratch.path() / "errors.txt";
    start.working_path = c.working_path;
    const int status = ExitStatus(Reap(StartChild(With(kRun, c.outputs), start)));
    EXPECT_EQ(status, 0) << test_support::ReadFile(start.errors);
  }
  EXPECT_EQ(Entries(top), (std::set<std::string>{field, png, figure, step}));
  EXPECT_TRUE(test_support::ReadFile(top / field) == Expected(kRun, "--field", "target.csv"));
  // What the deep run wrote, seen from its directory's descriptor.
  std::set<std::string> deep_entries;
  if (DIR* dir = fdopendir(dup(deepest))) {
    while (const dirent* entry = readdir(dir)) deep_entries.insert(entry->d_name);
    closedir(dir);
  }
  close(deepest);
  EXPECT_EQ(deep_entries, (std::set<std::string>{".", "..", "deep.csv", "deep.png"}));
  const int top_fd = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  RemoveDeepTree(top_fd, step);
  close(top_fd);
}

}  // namespace
}  // namespace tools::render
