// What diffraction-render does to the files its outputs name: one table of
// every kind of target by every way a run ends. An output file is replaced
// only when the run succeeded; a device or FIFO is written straight and never
// removed; no temporary file stays behind (standard_output_test.cpp: the
// outputs that are not one target file).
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

#include "fifo_reader.h"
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

// A picture's or a figure's name says its kind.
std::string FileName(Writer writer, const std::string& stem) {
  if (writer == Writer::kPng) return stem + ".png";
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

using tools::render::FifoReader;

struct OutputCase {
  Writer writer;
  Target target;
  Ending ending;
};

// How a run into a target went.
struct RunOutcome {
  int status = -1;
  std::string message;   // its standard error
  std::string received;  // what a FIFO target received
};

// Each case: the target prepared, the renderer run into it, then its status
// and message and what became of the target and its directory checked.
class OutputTargets : public ::testing::TestWithParam<OutputCase> {
 protected:
  OutputTargets()
      : out_dir_(scratch_.path() / "out"),
        run_dir_(scratch_.path() / "run"),  // the working directory, with no driver file
        errors_(scratch_.path() / "errors.txt"),
        checked_dir_(out_dir_),
        name_(FileName(GetParam().writer, "target")),
        path_(out_dir_ / name_),
        expected_entries_{name_} {
    fs::create_directory(out_dir_);
    fs::create_directory(run_dir_);
  }

  // Makes the target the case names; skips where the system does not allow it.
  void Prepare(Target target, Ending ending) {
    switch (target) {
      case Target::kNewFile:
        expected_entries_ =
            ending == Ending::kSuccess ? std::set<std::string>{name_} : std::set<std::string>{};
        break;
      case Target::kExistingFile:
      case Target::kWriteLimit:
        test_support::WriteFile(path_, kKept);
        chmod(path_.c_str(), kKeptMode);
        break;
      case Target::kSymlinkToFile:
        test_support::WriteFile(out_dir_ / "real", kKept);
        chmod((out_dir_ / "real").c_str(), kKeptMode);
        fs::create_symlink("real", path_);
        expected_entries_ = {name_, "real"};
        break;
      case Target::kFifo:
        ASSERT_EQ(mkfifo(path_.c_str(), 0600), 0) << std::strerror(errno);
        break;
      case Target::kCharDevice:
      case Target::kFullDevice:
        if (mknod(path_.c_str(), S_IFCHR | 0666,
                  target == Target::kCharDevice ? makedev(1, 3) : makedev(1, 7)) != 0) {
          GTEST_SKIP() << "mknod is not permitted here: " << std::strerror(errno);
        }
        break;
      case Target::kDirectory:
        fs::create_directory(path_);
        break;
      case Target::kSmallFilesystem:
        checked_dir_ = out_dir_ / "small";
        fs::create_directory(checked_dir_);
        if (mount("tmpfs", checked_dir_.c_str(), "tmpfs", 0, "size=64k") != 0) {
          GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        }
        mounted_.point = checked_dir_;
        path_ = checked_dir_ / name_;
        test_support::WriteFile(path_, kKept);
        chmod(path_.c_str(), kKeptMode);
        break;
    }
    before_ = Facts(path_);
  }

  // Runs the renderer into the target, stopping it halfway for kTerminated.
  RunOutcome Run(Writer writer, Target target, Ending ending) {
    RunOutcome outcome;
    const std::size_t entries_before = Entries(checked_dir_).size();
    std::optional<FifoReader> fifo;
    if (target == Target::kFifo) fifo.emplace(path_);
    const std::string& program = ending == Ending::kNoDriver ? kProgramWithDriverHere : kProgram;
    {
      test_support::RunningChild child(Wrapped(program,
                                               RunArguments(ending, writer, path_.string()),
                                               errors_, run_dir_, target == Target::kWriteLimit));
      EXPECT_TRUE(child.started());
      if (!child.started()) return outcome;
      if (ending == Ending::kTerminated && target != Target::kDirectory) {
        StopHalfway(child, target, entries_before);
      }
      outcome.status = child.Finish(60s).value_or(-1);
    }
    outcome.received = fifo ? fifo->Finish() : "";
    outcome.message = test_support::ReadFile(errors_);
    return outcome;
  }

  // Halfway: once the temporary file is there, or a moment into the run.
  void StopHalfway(const test_support::RunningChild& child, Target target,
                   std::size_t entries_before) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    const bool has_temporary =
        before_.type == S_IFREG || target == Target::kNewFile || target == Target::kSymlinkToFile;
    if (has_temporary) {
      while (Entries(checked_dir_).size() <= entries_before &&
             std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(5ms);
      }
    } else {
      std::this_thread::sleep_for(200ms);
    }
    kill(child.pid(), SIGTERM);
  }

  static bool FailsToWrite(Target target) {
    return target == Target::kFullDevice || target == Target::kSmallFilesystem ||
           target == Target::kWriteLimit;
  }

  // The exit status, and the message where the target cannot take the output.
  static void ExpectStatus(Target target, Ending ending, const RunOutcome& outcome) {
    const std::string& message = outcome.message;
    if (target == Target::kDirectory) {
      EXPECT_EQ(outcome.status, 2);
      EXPECT_NE(message.find("Is a directory"), std::string::npos) << message;
    } else if (FailsToWrite(target) && ending == Ending::kSuccess) {
      EXPECT_EQ(outcome.status, 2);
      const char* reason =
          target == Target::kWriteLimit ? "File too large" : "No space left on device";
      EXPECT_NE(message.find(reason), std::string::npos) << message;
      // One line of ours: nothing from the PNG library beside it.
      EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1) << message;
    } else {
      EXPECT_EQ(outcome.status, EndingStatus(ending)) << message;
    }
  }

  // The target replaced by a successful run only, and otherwise as it was;
  // no temporary file left beside it.
  void ExpectTarget(Writer writer, Target target, Ending ending, const RunOutcome& outcome) const {
    const bool replaced =
        ending == Ending::kSuccess && !FailsToWrite(target) && target != Target::kDirectory;
    const std::string& expected = ExpectedBytes(writer);
    switch (target) {
      case Target::kNewFile:
        if (replaced) {
          EXPECT_TRUE(test_support::ReadFile(path_) == expected);
          EXPECT_EQ(Facts(path_).permissions, 0666 & ~CurrentUmask());
        }
        break;
      case Target::kExistingFile:
      case Target::kSmallFilesystem:
      case Target::kWriteLimit:
        if (replaced) {
          EXPECT_TRUE(test_support::ReadFile(path_) == expected);
        } else {
          EXPECT_EQ(test_support::ReadFile(path_), kKept);
          EXPECT_EQ(Facts(path_).inode, before_.inode);
        }
        EXPECT_EQ(Facts(path_).permissions, kKeptMode);
        break;
      case Target::kSymlinkToFile:
        EXPECT_EQ(Facts(path_, false).type, S_IFLNK);
        EXPECT_EQ(fs::read_symlink(path_), "real");
        if (replaced) {
          EXPECT_TRUE(test_support::ReadFile(out_dir_ / "real") == expected);
        } else {
          EXPECT_EQ(test_support::ReadFile(out_dir_ / "real"), kKept);
        }
        EXPECT_EQ(Facts(out_dir_ / "real").permissions, kKeptMode);
        break;
      case Target::kFifo:
        EXPECT_EQ(Facts(path_).type, S_IFIFO);
        EXPECT_EQ(outcome.received.size(), replaced ? expected.size() : 0U);
        EXPECT_TRUE(outcome.received == (replaced ? expected : std::string()));
        break;
      case Target::kCharDevice:
      case Target::kFullDevice:
        EXPECT_EQ(Facts(path_).type, S_IFCHR);
        EXPECT_EQ(Facts(path_).device_number, before_.device_number);
        break;
      case Target::kDirectory:
        EXPECT_EQ(Facts(path_).type, S_IFDIR);
        EXPECT_TRUE(fs::is_empty(path_));
        break;
    }
    EXPECT_EQ(Entries(checked_dir_), expected_entries_);
    if (target == Target::kSmallFilesystem) {
      EXPECT_EQ(Entries(out_dir_), std::set<std::string>{"small"});
    }
  }

 private:
  // Unmounted before the scratch directory goes, however the test ends.
  struct Mount {
    fs::path point;
    ~Mount() {
      if (!point.empty()) umount2(point.c_str(), MNT_DETACH);
    }
  };

  const test_support::TempDirectory scratch_;
  const fs::path out_dir_;
  const fs::path run_dir_;
  const fs::path errors_;
  fs::path checked_dir_;  // where no temporary file may stay
  const std::string name_;
  fs::path path_;
  std::set<std::string> expected_entries_;
  FileFacts before_;
  Mount mounted_;  // declared last: unmounted first
};

TEST_P(OutputTargets, TheTargetIsReplacedOnlyBySuccessAndNoTemporaryFileStays) {
  const auto [writer, target, ending] = GetParam();
  Prepare(target, ending);
  if (IsSkipped() || HasFatalFailure()) return;
  const RunOutcome outcome = Run(writer, target, ending);
  ExpectStatus(target, ending, outcome);
  ExpectTarget(writer, target, ending, outcome);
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

}  // namespace
}  // namespace tools::render
