// diffraction-render's files where the system works against it: a regular
// file reached through the kernel's links, a file size limit, long names and
// deep working directories, signals during the run and during the commit,
// descriptors given closed, a non-blocking output with a slow reader.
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

#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::render {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;
const std::string kKept = "kept by the user\n";

const std::vector<std::string> kRun = {"--wavelength", "100",      "--distance",
                                       "50",           "--preset", "single-slit"};
// The slow kernel on every cell: long enough to be stopped halfway.
const std::vector<std::string> kSlowRun = {"--wavelength", "100",  "--distance", "50",
                                           "--preset",     "open", "--kernel",   "reference"};

std::vector<std::string> With(std::vector<std::string> arguments,
                              const std::vector<std::string>& more) {
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

// How a child starts, beyond its arguments.
struct Start {
  std::string program = kProgram;
  fs::path errors;                        // standard error goes here
  std::vector<std::string> working_path;  // entered one name at a time
  int output = -2;                        // standard output: -2 the test's, -1 closed, else this fd
  int input = -1;                         // standard input: this fd, or the test's
  std::optional<rlim_t> file_size_limit;  // in bytes
  bool core_files = false;                // RLIMIT_CORE lifted
  std::vector<int> ignored;               // signals the child starts with ignoring
};

pid_t StartChild(const std::vector<std::string>& arguments, const Start& start) {
  std::vector<std::string> strings = {start.program};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  argv.reserve(strings.size() + 1);
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid != 0) return pid;
  if (!start.errors.empty()) {
    const int err = open(start.errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
  }
  for (const std::string& step : start.working_path) {
    if (chdir(step.c_str()) != 0) _exit(126);
  }
  if (start.input >= 0) dup2(start.input, STDIN_FILENO);
  if (start.output == -1) close(STDOUT_FILENO);
  if (start.output >= 0) dup2(start.output, STDOUT_FILENO);
  if (start.file_size_limit) {
    const struct rlimit limit = {*start.file_size_limit, *start.file_size_limit};
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  if (start.core_files) {
    const struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_CORE, &unlimited);
  }
  // As a shell starts it: default actions, none blocked, but what it ignores.
  for (int signal_number = 1; signal_number < NSIG; ++signal_number) signal(signal_number, SIG_DFL);
  for (const int signal_number : start.ignored) signal(signal_number, SIG_IGN);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  execv(argv[0], argv.data());
  _exit(127);
}

// The raw wait status, or nothing when it did not end in time (then killed).
// The deadline only catches a run that never ends: a sanitized build's runs
// to the end take up to a minute on a loaded machine.
std::optional<int> Reap(pid_t pid, std::chrono::milliseconds timeout = 300s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    const pid_t got = waitpid(pid, &status, WNOHANG);
    if (got == pid) return status;
    if (got < 0 && errno != EINTR) return std::nullopt;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(5ms);
  }
}

int ExitStatus(std::optional<int> status) {
  if (!status) return -1;
  if (WIFEXITED(*status)) return WEXITSTATUS(*status);
  return 128 + WTERMSIG(*status);
}

std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

ino_t Inode(const fs::path& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// What a successful run writes, from a run into a fresh file.
std::string Expected(const std::vector<std::string>& run, const std::string& option,
                     const std::string& file_name) {
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / file_name;
  const auto result = test_support::RunToEnd(kProgram, With(run, {option, out.string()}));
  EXPECT_EQ(result.exit_status, 0) << result.errors;
  return test_support::ReadFile(out);
}

// Waits until `ready` holds, for at most `timeout` (generous: it is only
// reached when what is awaited never comes).
bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds timeout = 60s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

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

// The signals a user sends to stop a run end it as the signal does, with
// nothing left and no core; one the run was started with ignoring (nohup)
// stays ignored.
TEST(EndSignals, EndTheRunCleanlyOrStayIgnored) {
  struct Case {
    int signal_number;
    bool ignored_at_start;
  };
  for (const Case c : {Case{SIGINT, false}, Case{SIGTERM, false}, Case{SIGHUP, false},
                       Case{SIGQUIT, false}, Case{SIGUSR1, false}, Case{SIGALRM, false},
                       Case{SIGXCPU, false}, Case{SIGHUP, true}, Case{SIGQUIT, true}}) {
    SCOPED_TRACE(std::string(strsignal(c.signal_number)) +
                 (c.ignored_at_start ? ", ignored at the start" : ""));
    const test_support::TempDirectory scratch;
    const fs::path out = scratch.path() / "out";
    const fs::path run = scratch.path() / "run";  // where a core would be written
    fs::create_directory(out);
    fs::create_directory(run);
    Start start;
    start.errors = scratch.path() / "errors.txt";
    start.working_path = {run.string()};
    start.core_files = true;
    if (c.ignored_at_start) start.ignored = {c.signal_number};
    const pid_t pid = StartChild(With(kSlowRun, {"--field", (out / "target.csv").string()}), start);
    // Halfway: once the temporary file is there.
    EXPECT_TRUE(WaitFor([&] { return !Entries(out).empty(); }));
    kill(pid, c.signal_number);
    const std::optional<int> status = Reap(pid);
    ASSERT_TRUE(status.has_value());
    if (c.ignored_at_start) {
      EXPECT_EQ(ExitStatus(status), 0) << test_support::ReadFile(start.errors);
      EXPECT_EQ(Entries(out), std::set<std::string>{"target.csv"});
    } else {
      EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == c.signal_number)
          << ExitStatus(status);
      EXPECT_FALSE(WCOREDUMP(*status));
      EXPECT_TRUE(Entries(out).empty());
      EXPECT_TRUE(Entries(run).empty());
    }
  }
}

// Runs the renderer under strace, which holds chosen system calls for a
// while; the renderer's process id once it runs.
struct Traced {
  pid_t tracer = -1;
  pid_t renderer = -1;
};

// `calls` are held for `delay` from their `when`th on ("3": the third
// only, "1+": every one).
Traced StartTraced(const std::string& calls, const std::string& delay, const std::string& when,
                   const std::vector<std::string>& arguments, const Start& start,
                   const fs::path& trace) {
  Traced traced;
  Start under = start;
  under.program = *test_support::FindProgram("strace");
  // The leak checker of a sanitized build cannot work under a tracer.
  const char* sanitizer_options = std::getenv("ASAN_OPTIONS");
  const std::string no_leak_check =
      "ASAN_OPTIONS=" +
      (sanitizer_options != nullptr ? std::string(sanitizer_options) + ":" : std::string()) +
      "detect_leaks=0";
  const std::vector<std::string> strace_arguments = {
      "-E", no_leak_check,
      "-f", "-qq",
      "-o", trace.string(),
      "-e", "trace=" + calls,
      "-e", "inject=" + calls + ":" + delay + ":when=" + when,
      "--", kProgram};
  traced.tracer = StartChild(With(strace_arguments, arguments), under);
  // strace's child that has become the renderer.
  const std::string children = "/proc/" + std::to_string(traced.tracer) + "/task/" +
                               std::to_string(traced.tracer) + "/children";
  WaitFor([&] {
    std::ifstream file(children);
    for (pid_t child = 0; file >> child;) {
      std::error_code error;
      if (fs::read_symlink("/proc/" + std::to_string(child) + "/exe", error) == kProgram) {
        traced.renderer = child;
        return true;
      }
    }
    return false;
  });
  return traced;
}

// The system call a process is held in: its number, or -1 while it runs.
long HeldSystemCall(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return file >> number ? number : -1;
}

// A signal while the temporary file is being made (every file opening
// held as it returns, the signal sent once the file is there) is taken by
// the thread that notes it, and the file goes.
TEST(EndSignals, WhileTheTemporaryFileIsMadeLeaveNothing) {
  if (!test_support::HavePrograms({"strace"})) GTEST_SKIP() << "needs strace";
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  // The fast kernel: its threads are running when the outputs are opened.
  const Traced traced = StartTraced("openat", "delay_exit=300000", "1+",
                                    With(kRun, {"--field", (out / "target.csv").string()}), start,
                                    scratch.path() / "trace.txt");
  ASSERT_GT(traced.renderer, 0);
  // Every opening before it is held too: a sanitized build makes many.
  EXPECT_TRUE(WaitFor([&] { return !Entries(out).empty(); }, 60s));
  kill(traced.renderer, SIGINT);
  EXPECT_EQ(ExitStatus(Reap(traced.tracer)), 128 + SIGINT) << test_support::ReadFile(start.errors);
  EXPECT_TRUE(Entries(out).empty());
}

// The outputs are committed as a whole: a signal during the renames waits
// for the last, and the run then ends with 0, every file new.
TEST(EndSignals, DuringTheCommitWaitForItsEnd) {
  if (!test_support::HavePrograms({"strace"})) GTEST_SKIP() << "needs strace";
  const std::string kinds[] = {"target.png", "target.csv", "target.svg"};
  const std::string expected[] = {Expected(kRun, "--png", "target.png"),
                                  Expected(kRun, "--field", "target.csv"),
                                  Expected(kRun, "--figure", "target.svg")};
  for (const int held : {1, 2, 3}) {
    SCOPED_TRACE("the signal during rename " + std::to_string(held) + " of 3");
    const test_support::TempDirectory scratch;
    const fs::path out = scratch.path() / "out";
    fs::create_directory(out);
    for (const std::string& name : kinds) test_support::WriteFile(out / name, kKept);
    Start start;
    start.errors = scratch.path() / "errors.txt";
    const Traced traced =
        StartTraced("rename,renameat,renameat2", "delay_enter=700000", std::to_string(held),
                    With(kRun, {"--png", (out / kinds[0]).string(), "--field",
                                (out / kinds[1]).string(), "--figure", (out / kinds[2]).string()}),
                    start, scratch.path() / "trace.txt");
    ASSERT_GT(traced.renderer, 0);
    EXPECT_TRUE(WaitFor([&] {
      const long call = HeldSystemCall(traced.renderer);
      return call == SYS_rename || call == SYS_renameat || call == SYS_renameat2;
    }));
    kill(traced.renderer, SIGTERM);
    EXPECT_EQ(ExitStatus(Reap(traced.tracer)), 0) << test_support::ReadFile(start.errors);
    for (std::size_t k = 0; k < 3; ++k) {
      EXPECT_TRUE(test_support::ReadFile(out / kinds[k]) == expected[k]) << kinds[k] << " is old";
    }
    EXPECT_EQ(Entries(out).size(), 3U);
  }
}

// A descriptor the run is given by name (/dev/stdout, /dev/fd/1) is written
// as it is: a closed one, held by a stand-in that takes nothing, fails like
// `-`; one opened to append gets the output after what it holds.
TEST(GivenDescriptors, AreWrittenAsTheyAre) {
  const test_support::TempDirectory scratch;
  for (const auto& [option, path] : std::vector<std::pair<std::string, std::string>>{
           {"--png", "/dev/stdout"}, {"--field", "/dev/fd/1"}, {"--field", "-"}}) {
    SCOPED_TRACE(
        std::string(option).append(" ").append(path).append(" with standard output closed"));
    Start start;
    start.errors = scratch.path() / "errors.txt";
    start.output = -1;
    EXPECT_EQ(ExitStatus(Reap(StartChild(With(kRun, {option, path}), start))), 2);
    const std::string shown = path == "-" ? "standard output" : path;
    EXPECT_EQ(test_support::ReadFile(start.errors),
              "diffraction-render: cannot write " + shown + ": Bad file descriptor\n");
  }
  const fs::path log = scratch.path() / "log.csv";
  test_support::WriteFile(log, kKept);
  const int appending = open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  start.output = appending;
  EXPECT_EQ(ExitStatus(Reap(StartChild(With(kRun, {"--field", "/dev/stdout"}), start))), 0)
      << test_support::ReadFile(start.errors);
  close(appending);
  EXPECT_TRUE(test_support::ReadFile(log) == kKept + Expected(kRun, "--field", "target.csv"));
}

// Standard output set non-blocking, as some programs leave a pipe they
// share: a reader that takes its time gets everything.
TEST(NonBlockingOutput, ASlowReaderGetsEverything) {
  const test_support::TempDirectory scratch;
  int ends[2];
  ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
  fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  start.output = ends[1];
  const pid_t pid = StartChild(With(kRun, {"--field", "-"}), start);
  close(ends[1]);
  std::this_thread::sleep_for(300ms);  // the pipe fills and stays full a while
  std::string received;
  char buffer[4096];
  for (ssize_t got = 0; (got = read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0 && errno == EINTR) continue;
    ASSERT_GT(got, 0) << std::strerror(errno);
    received.append(buffer, static_cast<std::size_t>(got));
    std::this_thread::sleep_for(1ms);
  }
  close(ends[0]);
  EXPECT_EQ(ExitStatus(Reap(pid)), 0) << test_support::ReadFile(start.errors);
  const std::string expected = Expected(kRun, "--field", "target.csv");
  EXPECT_EQ(received.size(), expected.size());
  EXPECT_TRUE(received == expected);
}

// A rename that fails (the system refuses it) after another has been made:
// the run says which outputs are in place, and leaves no temporary file.
TEST(Commit, AFailedRenameSaysWhatIsWrittenAlready) {
  if (!test_support::HavePrograms({"strace"})) GTEST_SKIP() << "needs strace";
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / "out";
  fs::create_directory(out);
  const std::string kinds[] = {"target.png", "target.csv", "target.svg"};
  for (const std::string& name : kinds) test_support::WriteFile(out / name, kKept);
  Start start;
  start.errors = scratch.path() / "errors.txt";
  const Traced traced =
      StartTraced("rename,renameat,renameat2", "error=ENOSPC", "2",
                  With(kRun, {"--png", (out / kinds[0]).string(), "--field",
                              (out / kinds[1]).string(), "--figure", (out / kinds[2]).string()}),
                  start, scratch.path() / "trace.txt");
  EXPECT_EQ(ExitStatus(Reap(traced.tracer)), 2);
  EXPECT_EQ(test_support::ReadFile(start.errors),
            "diffraction-render: cannot write " + (out / kinds[1]).string() +
                ": No space left on device (" + (out / kinds[0]).string() + " written already)\n");
  EXPECT_TRUE(test_support::ReadFile(out / kinds[0]) == Expected(kRun, "--png", "target.png"));
  EXPECT_EQ(test_support::ReadFile(out / kinds[1]), kKept);
  EXPECT_EQ(test_support::ReadFile(out / kinds[2]), kKept);
  EXPECT_EQ(Entries(out).size(), 3U);
}

// An output that is one of the run's inputs is refused before the
// computation (the wavelength 0 would stop it with 200), and the input stays.
TEST(InputsAsOutputs, AreRefusedBeforeTheComputation) {
  struct Case {
    std::string what;
    std::vector<std::string> arguments;  // "@" stands for the scratch directory
    std::string program = kProgram;
    bool barrier_on_standard_input = false;
  };
  const std::vector<Case> cases = {
      {"the barrier file as the field", {"--aperture", "@/b.svg", "--field", "@/b.svg"}},
      {"the barrier file through a link", {"--aperture", "@/b.svg", "--png", "@/link"}},
      {"the compared barrier as the picture",
       {"--preset", "single-slit", "--compare", "@/b.svg", "--figure", "@/f.svg", "--png",
        "@/b.svg"}},
      {"standard input's file as the field",
       {"--aperture", "-", "--field", "@/b.svg"},
       kProgram,
       true},
      {"the barrier file as a sheet",
       {"--aperture", "@/b.svg", "--sweep", "distance=20:30:5", "--figure", "@/b.svg"}},
      {"the driver file as the picture",
       {"--preset", "single-slit", "--png", "EGAVGA.BGI"},
       DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE},
      {"the driver file as a sheet",
       {"--preset", "single-slit", "--sweep", "distance=20:30:5", "--figure", "@/EGAVGA.BGI.svg"},
       DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE},
  };
  std::string barrier;
  for (int row = 0; row < 20; ++row) barrier += "#########..#########\n";
  const std::string driver = test_support::ReadFile(DIFFRACTION_TEST_DRIVER_DIR "/EGAVGA.BGI");
  ASSERT_FALSE(driver.empty());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const test_support::TempDirectory scratch;
    const fs::path& dir = scratch.path();
    test_support::WriteFile(dir / "b.svg", barrier);
    fs::create_symlink("b.svg", dir / "link");
    // The driver file the program that looks in its working directory reads.
    test_support::WriteFile(dir / "EGAVGA.BGI", driver);
    fs::create_symlink("EGAVGA.BGI", dir / "EGAVGA.BGI.svg");
    std::vector<std::string> arguments = {"--wavelength", "0"};
    if (std::find(c.arguments.begin(), c.arguments.end(), "--sweep") == c.arguments.end()) {
      arguments.insert(arguments.end(), {"--distance", "50"});
    }
    for (const std::string& argument : c.arguments) {
      std::string filled = argument;
      if (filled.starts_with("@")) filled = dir.string() + filled.substr(1);
      arguments.push_back(filled);
    }
    Start start;
    start.program = c.program;
    start.errors = dir / "errors.txt";
    start.working_path = {dir.string()};
    if (c.barrier_on_standard_input) {
      start.input = open((dir / "b.svg").c_str(), O_RDONLY | O_CLOEXEC);
    }
    const pid_t pid = StartChild(arguments, start);
    if (start.input >= 0) close(start.input);
    EXPECT_EQ(ExitStatus(Reap(pid)), 2);
    const std::string message = test_support::ReadFile(start.errors);
    EXPECT_NE(message.find("name the same file"), std::string::npos) << message;
    EXPECT_EQ(test_support::ReadFile(dir / "b.svg"), barrier);
    EXPECT_TRUE(test_support::ReadFile(dir / "EGAVGA.BGI") == driver);
    EXPECT_EQ(Entries(dir), (std::set<std::string>{"EGAVGA.BGI", "EGAVGA.BGI.svg", "b.svg",
                                                   "errors.txt", "link"}));
  }
}

}  // namespace
}  // namespace tools::render
