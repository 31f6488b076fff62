// What diffraction-render does to the files its outputs name: one table of
// every kind of target by every way a run ends. An output file is replaced
// only when the run succeeded; a device or FIFO is written straight and never
// removed; no temporary file stays behind. Also standard output checked like
// any file, and a FIFO where the driver file should be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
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
// The same program looking for its driver file in the working directory only.
const std::string kProgramWithDriverHere = DIFFRACTION_RENDER_PROGRAM_DRIVER_HERE;

// kFigure and kSheet: --figure, of one run and of a --sweep.
enum class Writer { kField, kPng, kFigure, kSheet };
enum class Target {
  kNewFile,
  kExistingFile,
  kSymlinkToFile,
  kFifo,
  kCharDevice,  // a null device made here
  kDirectory,
  kFullDevice,       // a full device made here: every write fails with ENOSPC
  kSmallFilesystem,  // an existing file on a 64 KiB tmpfs
  kWriteLimit,       // an existing file, the child's file size limited to 64 KiB
};
enum class Ending { kSuccess, kDivisionByZero, kOverflow, kTerminated, kNoDriver };

const char* Name(Writer writer) {
  switch (writer) {
    case Writer::kField:
      return "Field";
    case Writer::kPng:
      return "Png";
    case Writer::kFigure:
      return "Figure";
    case Writer::kSheet:
      return "Sheet";
  }
  return "?";
}

// A figure's name says its kind.
std::string FileName(Writer writer, const std::string& stem) {
  return writer == Writer::kFigure || writer == Writer::kSheet ? stem + ".svg" : stem;
}
const char* Name(Target target) {
  switch (target) {
    case Target::kNewFile:
      return "NewFile";
    case Target::kExistingFile:
      return "ExistingFile";
    case Target::kSymlinkToFile:
      return "SymlinkToFile";
    case Target::kFifo:
      return "Fifo";
    case Target::kCharDevice:
      return "CharDevice";
    case Target::kDirectory:
      return "Directory";
    case Target::kFullDevice:
      return "FullDevice";
    case Target::kSmallFilesystem:
      return "SmallFilesystem";
    case Target::kWriteLimit:
      return "WriteLimit";
  }
  return "?";
}
const char* Name(Ending ending) {
  switch (ending) {
    case Ending::kSuccess:
      return "Success";
    case Ending::kDivisionByZero:
      return "Stop200";
    case Ending::kOverflow:
      return "Stop205";
    case Ending::kTerminated:
      return "Sigterm";
    case Ending::kNoDriver:
      return "NoDriver";
  }
  return "?";
}

const std::string kKept = "kept by the user\n";
constexpr mode_t kKeptMode = 0640;

std::vector<std::string> RunArguments(Ending ending, Writer writer, const std::string& path) {
  std::vector<std::string> arguments = {"--wavelength",
                                        ending == Ending::kDivisionByZero ? "0" : "100",
                                        "--distance", ending == Ending::kOverflow ? "2e19" : "50"};
  if (ending == Ending::kTerminated) {
    // The slow kernel on every cell: long enough to be stopped halfway.
    arguments.insert(arguments.end(), {"--preset", "open", "--kernel", "reference"});
  } else {
    arguments.insert(arguments.end(), {"--preset", "single-slit"});
  }
  if (writer == Writer::kField) {
    arguments.insert(arguments.end(), {"--field", path});
  } else if (writer == Writer::kFigure) {
    arguments.insert(arguments.end(), {"--figure", path});
  } else if (writer == Writer::kSheet) {
    // The distance as a sweep of one panel.
    arguments[2] = "--sweep";
    arguments[3] = "distance=" + arguments[3] + ":" + arguments[3] + ":1";
    arguments.insert(arguments.end(), {"--figure", path});
  } else {
    // Large enough not to fit the small filesystem or the size limit.
    arguments.insert(arguments.end(), {"--png", path, "--scale", "16"});
  }
  return arguments;
}

int EndingStatus(Ending ending) {
  switch (ending) {
    case Ending::kSuccess:
      return 0;
    case Ending::kDivisionByZero:
      return 200;
    case Ending::kOverflow:
      return 205;
    case Ending::kTerminated:
      return 128 + SIGTERM;
    case Ending::kNoDriver:
      return 1;
  }
  return -1;
}

// A child through /bin/sh, so its standard error lands in a file and its
// file size can be limited; `exec` keeps the process the renderer itself.
test_support::ChildCommand Wrapped(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const fs::path& errors, const fs::path& working_directory,
                                   bool limit_file_size) {
  test_support::ChildCommand command;
  command.program = "/bin/sh";
  command.arguments = {"-c",
                       "trap '' XFSZ; if [ -n \"$LIMIT\" ]; then ulimit -f \"$LIMIT\"; fi; "
                       "exec \"$0\" \"$@\" 2>\"$ERRORS\"",
                       program};
  command.arguments.insert(command.arguments.end(), arguments.begin(), arguments.end());
  command.environment = {"ERRORS=" + errors.string()};
  // 128 blocks: 64 KiB in 512-byte blocks, 128 KiB in 1024-byte ones; both too small.
  if (limit_file_size) command.environment.push_back("LIMIT=128");
  command.working_directory = working_directory.string();
  return command;
}

// What a successful run writes, from a run into a fresh file.
const std::string& ExpectedBytes(Writer writer) {
  static std::map<Writer, std::string> cache;
  auto found = cache.find(writer);
  if (found != cache.end()) return found->second;
  const test_support::TempDirectory scratch;
  const fs::path out = scratch.path() / FileName(writer, "reference");
  test_support::ChildOptions options;
  options.program = kProgram;
  options.arguments = RunArguments(Ending::kSuccess, writer, out.string());
  const auto run = test_support::RunChild(options);
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  return cache[writer] = test_support::ReadFile(out);
}

std::set<std::string> Entries(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

struct FileFacts {
  bool exists = false;
  mode_t type = 0;
  mode_t permissions = 0;
  ino_t inode = 0;
  dev_t device_number = 0;
};

FileFacts Facts(const fs::path& path, bool follow = true) {
  struct stat info {};
  FileFacts facts;
  if ((follow ? stat(path.c_str(), &info) : lstat(path.c_str(), &info)) != 0) return facts;
  facts.exists = true;
  facts.type = info.st_mode & S_IFMT;
  facts.permissions = info.st_mode & 07777;
  facts.inode = info.st_ino;
  facts.device_number = info.st_rdev;
  return facts;
}

mode_t CurrentUmask() {
  const mode_t mask = umask(0);
  umask(mask);
  return mask;
}

// Reads a FIFO on its own thread. The test holds a writer of its own until
// the child has ended, so the reader sees the end only then, whether or not
// the child ever opened the FIFO.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& path) {
    read_end_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    held_writer_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    fcntl(read_end_, F_SETFL, fcntl(read_end_, F_GETFL) & ~O_NONBLOCK);
    thread_ = std::thread([this] {
      char buffer[65536];
      for (;;) {
        const ssize_t got = read(read_end_, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        received_.append(buffer, static_cast<std::size_t>(got));
      }
    });
  }
  ~FifoReader() { (void)Finish(); }
  FifoReader(const FifoReader&) = delete;
  FifoReader& operator=(const FifoReader&) = delete;

  const std::string& Finish() {
    if (held_writer_ >= 0) close(held_writer_);
    held_writer_ = -1;
    if (thread_.joinable()) thread_.join();
    if (read_end_ >= 0) close(read_end_);
    read_end_ = -1;
    return received_;
  }

 private:
  int read_end_ = -1;
  int held_writer_ = -1;
  std::thread thread_;
  std::string received_;
};

struct OutputCase {
  Writer writer;
  Target target;
  Ending ending;
};

class OutputTargets : public ::testing::TestWithParam<OutputCase> {};

TEST_P(OutputTargets, TheTargetIsReplacedOnlyBySuccessAndNoTemporaryFileStays) {
  const auto [writer, target, ending] = GetParam();
  const test_support::TempDirectory scratch;
  const fs::path out_dir = scratch.path() / "out";
  const fs::path run_dir = scratch.path() / "run";  // the working directory, with no driver file
  fs::create_directory(out_dir);
  fs::create_directory(run_dir);
  const fs::path errors = scratch.path() / "errors.txt";

  fs::path checked_dir = out_dir;  // where no temporary file may stay
  const std::string name = FileName(writer, "target");
  fs::path path = out_dir / name;
  std::set<std::string> expected_entries = {name};
  // Unmounted before the scratch directory goes, however the test ends.
  struct Mount {
    fs::path point;
    ~Mount() {
      if (!point.empty()) umount2(point.c_str(), MNT_DETACH);
    }
  } mounted;
  switch (target) {
    case Target::kNewFile:
      expected_entries =
          ending == Ending::kSuccess ? std::set<std::string>{name} : std::set<std::string>{};
      break;
    case Target::kExistingFile:
    case Target::kWriteLimit:
      test_support::WriteFile(path, kKept);
      chmod(path.c_str(), kKeptMode);
      break;
    case Target::kSymlinkToFile:
      test_support::WriteFile(out_dir / "real", kKept);
      chmod((out_dir / "real").c_str(), kKeptMode);
      fs::create_symlink("real", path);
      expected_entries = {name, "real"};
      break;
    case Target::kFifo:
      ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << std::strerror(errno);
      break;
    case Target::kCharDevice:
    case Target::kFullDevice:
      if (mknod(path.c_str(), S_IFCHR | 0666,
                target == Target::kCharDevice ? makedev(1, 3) : makedev(1, 7)) != 0) {
        GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
      }
      break;
    case Target::kDirectory:
      fs::create_directory(path);
      break;
    case Target::kSmallFilesystem:
      checked_dir = out_dir / "small";
      fs::create_directory(checked_dir);
      if (mount("tmpfs", checked_dir.c_str(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
      }
      mounted.point = checked_dir;
      path = checked_dir / name;
      test_support::WriteFile(path, kKept);
      chmod(path.c_str(), kKeptMode);
      break;
  }
  const FileFacts before = Facts(path);

  const std::size_t entries_before = Entries(checked_dir).size();
  std::optional<FifoReader> fifo;
  if (target == Target::kFifo) fifo.emplace(path);
  const std::string& program = ending == Ending::kNoDriver ? kProgramWithDriverHere : kProgram;
  int status = -1;
  {
    test_support::RunningChild child(Wrapped(program, RunArguments(ending, writer, path.string()),
                                             errors, run_dir, target == Target::kWriteLimit));
    ASSERT_TRUE(child.started());
    if (ending == Ending::kTerminated && target != Target::kDirectory) {
      // Halfway: once the temporary file is there, or a moment into the run.
      const auto deadline = std::chrono::steady_clock::now() + 10s;
      const bool has_temporary =
          before.type == S_IFREG || target == Target::kNewFile || target == Target::kSymlinkToFile;
      if (has_temporary) {
        while (Entries(checked_dir).size() <= entries_before &&
               std::chrono::steady_clock::now() < deadline) {
          std::this_thread::sleep_for(5ms);
        }
      } else {
        std::this_thread::sleep_for(200ms);
      }
      kill(child.pid(), SIGTERM);
    }
    status = child.Finish(60s).value_or(-1);
  }
  const std::string received = fifo ? fifo->Finish() : "";
  const std::string message = test_support::ReadFile(errors);

  const bool fails_to_write = target == Target::kFullDevice || target == Target::kSmallFilesystem ||
                              target == Target::kWriteLimit;
  if (target == Target::kDirectory) {
    EXPECT_EQ(status, 2);
    EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
  } else if (fails_to_write && ending == Ending::kSuccess) {
    EXPECT_EQ(status, 2);
    const char* reason =
        target == Target::kWriteLimit ? "File too large" : "No space left on device";
    EXPECT_NE(message.find(reason), std::string::npos) << message;
    // One line of ours: nothing from the PNG library beside it.
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
  } else {
    EXPECT_EQ(status, EndingStatus(ending)) << message;
  }

  const bool replaced =
      ending == Ending::kSuccess && !fails_to_write && target != Target::kDirectory;
  const std::string& expected = ExpectedBytes(writer);
  switch (target) {
    case Target::kNewFile:
      if (replaced) {
        EXPECT_TRUE(test_support::ReadFile(path) == expected);
        EXPECT_EQ(Facts(path).permissions, 0666 & ~CurrentUmask());
      }
      break;
    case Target::kExistingFile:
    case Target::kSmallFilesystem:
    case Target::kWriteLimit:
      if (replaced) {
        EXPECT_TRUE(test_support::ReadFile(path) == expected);
      } else {
        EXPECT_EQ(test_support::ReadFile(path), kKept);
        EXPECT_EQ(Facts(path).inode, before.inode);
      }
      EXPECT_EQ(Facts(path).permissions, kKeptMode);
      break;
    case Target::kSymlinkToFile:
      EXPECT_EQ(Facts(path, false).type, S_IFLNK);
      EXPECT_EQ(fs::read_symlink(path), "real");
      if (replaced) {
        EXPECT_TRUE(test_support::ReadFile(out_dir / "real") == expected);
      } else {
        EXPECT_EQ(test_support::ReadFile(out_dir / "real"), kKept);
      }
      EXPECT_EQ(Facts(out_dir / "real").permissions, kKeptMode);
      break;
    case Target::kFifo:
      EXPECT_EQ(Facts(path).type, S_IFIFO);
      EXPECT_EQ(received.size(), replaced ? expected.size() : 0U);
      EXPECT_TRUE(received == (replaced ? expected : std::string()));
      break;
    case Target::kCharDevice:
    case Target::kFullDevice:
      EXPECT_EQ(Facts(path).type, S_IFCHR);
      EXPECT_EQ(Facts(path).device_number, before.device_number);
      break;
    case Target::kDirectory:
      EXPECT_EQ(Facts(path).type, S_IFDIR);
      EXPECT_TRUE(fs::is_empty(path));
      break;
  }
  EXPECT_EQ(Entries(checked_dir), expected_entries);
  if (target == Target::kSmallFilesystem) {
    EXPECT_EQ(Entries(out_dir), std::set<std::string>{"small"});
  }
}

std::vector<OutputCase> EveryCase() {
  std::vector<OutputCase> cases;
  for (const Writer writer : {Writer::kField, Writer::kPng, Writer::kFigure, Writer::kSheet}) {
    for (const Target target :
         {Target::kNewFile, Target::kExistingFile, Target::kSymlinkToFile, Target::kFifo,
          Target::kCharDevice, Target::kDirectory, Target::kFullDevice, Target::kSmallFilesystem,
          Target::kWriteLimit}) {
      for (const Ending ending : {Ending::kSuccess, Ending::kDivisionByZero, Ending::kOverflow,
                                  Ending::kTerminated, Ending::kNoDriver}) {
        cases.push_back({writer, target, ending});
      }
    }
  }
  return cases;
}

INSTANTIATE_TEST_SUITE_P(, OutputTargets, ::testing::ValuesIn(EveryCase()),
                         [](const ::testing::TestParamInfo<OutputCase>& param) {
                           return std::string(Name(param.param.writer)) + Name(param.param.target) +
                                  Name(param.param.ending);
                         });

// Runs the renderer with its standard output on `out_fd` (-1: closed); its
// exit status and what it wrote to standard error.
std::pair<int, std::string> RunWithStandardOutput(const std::vector<std::string>& arguments,
                                                  int out_fd) {
  const test_support::TempDirectory scratch;
  const fs::path errors = scratch.path() / "errors.txt";
  std::vector<std::string> strings = {kProgram};
  strings.insert(strings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& s : strings) argv.push_back(s.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    if (out_fd >= 0) {
      dup2(out_fd, STDOUT_FILENO);
    } else {
      close(STDOUT_FILENO);
    }
    signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    execv(kProgram.c_str(), argv.data());
    _exit(127);
  }
  const std::optional<int> status = test_support::WaitForExit(pid, 60s);
  return {status.value_or(-1), test_support::ReadFile(errors)};
}

TEST(StandardOutput, EveryTextThatCannotBeWrittenIsExitTwoWithTheSystemsReason) {
  const test_support::TempDirectory scratch;
  const fs::path full = scratch.path() / "full";
  const bool have_full = mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0;
  const std::vector<std::vector<std::string>> texts = {
      {"--help"},
      {"--version"},
      {"--list-presets"},
      {"--wavelength", "100", "--distance", "50", "--preset", "single-slit"},
      {"--wavelength", "100", "--distance", "50", "--preset", "single-slit", "--field", "-"}};
  for (const auto& arguments : texts) {
    SCOPED_TRACE(arguments.front() + " " + arguments.back());
    if (have_full) {
      const int fd = open(full.c_str(), O_WRONLY);
      const auto [status, errors] = RunWithStandardOutput(arguments, fd);
      close(fd);
      EXPECT_EQ(status, 2);
      EXPECT_EQ(errors,
                "diffraction-render: cannot write standard output: No space left on device\n");
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    close(pipe_ends[0]);  // the reader is gone before the first byte
    const auto [status, errors] = RunWithStandardOutput(arguments, pipe_ends[1]);
    close(pipe_ends[1]);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(errors, "diffraction-render: cannot write standard output: Broken pipe\n");

    const auto [closed_status, closed_errors] = RunWithStandardOutput(arguments, -1);
    EXPECT_EQ(closed_status, 2);
    EXPECT_EQ(closed_errors,
              "diffraction-render: cannot write standard output: Bad file descriptor\n");
  }
  if (!have_full)
    GTEST_SKIP() << "mknod is not permitted here; only the pipe and the closed output ran";
}

TEST(OutputPaths, AreCheckedBeforeTheComputation) {
  const test_support::TempDirectory scratch;
  const fs::path dir = scratch.path();
  test_support::WriteFile(dir / "kept.csv", kKept);
  fs::create_symlink("kept.csv", dir / "link.csv");
  struct Case {
    std::vector<std::string> outputs;
    std::string message;
  };
  const std::vector<Case> cases = {
      {{"--png", (dir / "same").string(), "--field", (dir / "same").string()},
       "name the same file"},
      {{"--png", (dir / "kept.csv").string(), "--field", (dir / "link.csv").string()},
       "name the same file"},
      {{"--png", (dir / "a.png").string(), "--field", (dir / "." / "a.png").string()},
       "name the same file"},
      {{"--png", (dir / "no-such-dir" / "a.png").string()}, "No such file or directory"},
      {{"--png", (dir / "a.png").string(), "--field", (dir / "kept.csv" / "x").string()},
       "Not a directory"},
      {{"--png", (dir / "f.png").string(), "--figure", (dir / "f.png").string()},
       "name the same file"},
      {{"--figure", (dir / "kept.csv" / "x.svg").string()}, "Not a directory"},
      {{"--field", (dir / "f.svg").string(), "--figure", (dir / "." / "f.svg").string()},
       "name the same file"},
      {{"--figure", (dir / "no-such-dir" / "f.svg").string()}, "No such file or directory"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> arguments = {"--wavelength", "0",        "--distance",
                                          "50",           "--preset", "single-slit"};
    arguments.insert(arguments.end(), c.outputs.begin(), c.outputs.end());
    test_support::ChildOptions options;
    options.program = kProgram;
    options.arguments = arguments;
    const auto run = test_support::RunChild(options);
    // 2, not the 200 the computation would meet: it never started.
    EXPECT_EQ(run.exit_status, 2) << c.message;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find(c.message), std::string::npos) << run.errors;
  }
  EXPECT_EQ(Entries(dir), (std::set<std::string>{"kept.csv", "link.csv"}));
  EXPECT_EQ(test_support::ReadFile(dir / "kept.csv"), kKept);
}

TEST(DriverFile, AFifoInItsPlaceIsTheGraphicsStopAtOnce) {
  const test_support::TempDirectory scratch;
  ASSERT_EQ(mkfifo((scratch.path() / "EGAVGA.BGI").c_str(), 0600), 0);
  test_support::ChildOptions options;
  options.program = kProgramWithDriverHere;
  options.arguments = {"--wavelength", "100", "--distance", "50", "--preset", "single-slit"};
  options.working_directory = scratch.path().string();
  options.timeout = 10s;
  const auto run = test_support::RunChild(options);
  EXPECT_FALSE(run.timed_out);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_NE(run.output.find("BGI Error: Graphics not initialized"), std::string::npos)
      << run.output << run.errors;
}

}  // namespace
}  // namespace tools::render
