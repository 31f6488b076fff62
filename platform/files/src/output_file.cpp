#include "platform/files/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>

#include "platform/exit_guard/give_back.h"

namespace platform {
namespace {

// The signals that end a run by default and that a user sends to stop one.
constexpr std::initializer_list<int> kEndSignals = {SIGINT,  SIGTERM, SIGHUP,    SIGQUIT, SIGUSR1,
                                                    SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU};

// A temporary name is ".NAME.XXXXXX" with NAME cut to this many bytes: short
// enough beside any name a directory takes.
constexpr std::size_t kNameKept = 32;
constexpr std::size_t kRandomLetters = 6;
constexpr std::size_t kTemporaryNameSize = 1 + kNameKept + 1 + kRandomLetters + 1;

constexpr long kProcFilesystem = 0x9fa0;     // PROC_SUPER_MAGIC
constexpr long kSysFilesystem = 0x62656572;  // SYSFS_MAGIC

// The temporary files not yet committed, where a signal handler can reach
// them: fixed storage, each named by its directory's descriptor and its own
// short name. A slot is marked used before its file is made, so no signal
// finds a file that is not listed.
struct PendingSlot {
  volatile sig_atomic_t used = 0;
  int directory = -1;
  char name[kTemporaryNameSize] = {};
};
std::array<PendingSlot, 8> g_pending;

int TakeSlot(int directory, const char* name) {
  // Removed on every way out that unwinds nothing, as long as one is listed.
  static const bool registered = (exit_guard::AddGiveBack(RemovePendingOutputFiles), true);
  (void)registered;
  for (std::size_t i = 0; i < g_pending.size(); ++i) {
    if (g_pending[i].used != 0) continue;
    g_pending[i].directory = directory;
    std::memcpy(g_pending[i].name, name, std::strlen(name) + 1);
    g_pending[i].used = 1;
    return static_cast<int>(i);
  }
  return -1;
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) g_pending[static_cast<std::size_t>(slot)].used = 0;
  slot = -1;
}

void CloseDescriptor(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int ErrorOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A directory to make files in and to look names up in: readable when it
// can be (for its fsync), else only a place.
int OpenDirectory(int at, const std::string& path) {
  const int fd = ::openat(at, path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0 || errno != EACCES) return fd;
  return ::openat(at, path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The kernel's own files (/proc, /sys): nothing there is a user's file to
// replace, and nothing new can be made there.
bool OnKernelFilesystem(int directory) {
  struct statfs info {};
  if (::fstatfs(directory, &info) != 0) return false;
  return static_cast<long>(info.f_type) == kProcFilesystem ||
         static_cast<long>(info.f_type) == kSysFilesystem;
}

// The descriptor a link of /proc/self/fd names (/dev/stdout, /dev/fd/N lead
// there): the number, when it is one of this process's open descriptors
// and the link leads to its file; else -1.
int OwnDescriptor(int directory, const std::string& name) {
  if (name.empty() || name.size() > 9 || name.find_first_not_of("0123456789") != std::string::npos)
    return -1;
  const int fd = std::stoi(name);
  struct stat linked {};
  struct stat own {};
  if (::fcntl(fd, F_GETFD) < 0 || ::fstat(fd, &own) != 0) return -1;
  if (::fstatat(directory, name.c_str(), &linked, 0) != 0) return -1;
  return linked.st_dev == own.st_dev && linked.st_ino == own.st_ino ? fd : -1;
}

mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// ".NAME." with NAME cut at a character's start, then the random letters.
std::string TemporaryName(const std::string& name) {
  std::size_t kept = std::min(name.size(), kNameKept);
  while (kept > 0 && kept < name.size() && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80)
    --kept;
  return "." + name.substr(0, kept) + ".";
}

void AddRandomLetters(std::string& name, unsigned attempt) {
  static constexpr char kLetters[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::array<unsigned char, kRandomLetters> random{};
  if (::getentropy(random.data(), random.size()) != 0) {
    // No entropy: the clock, the process and the attempt still differ.
    auto mixed = static_cast<unsigned long long>(
                     std::chrono::steady_clock::now().time_since_epoch().count()) ^
                 (static_cast<unsigned long long>(::getpid()) << 20) ^
                 (attempt * 0x9E3779B97F4Aull);
    for (unsigned char& byte : random) {
      byte = static_cast<unsigned char>(mixed);
      mixed = mixed * 6364136223846793005ull + 1442695040888963407ull;
    }
  }
  for (const unsigned char byte : random) name += kLetters[byte % (sizeof kLetters - 1)];
}

sigset_t EndSignalSet() {
  sigset_t set{};
  sigemptyset(&set);
  for (const int signal_number : kEndSignals) sigaddset(&set, signal_number);
  return set;
}

void OnEndSignal(int signal_number) {
  RemovePendingOutputFiles();
  // Ended like the signal's default action, without a core for SIGQUIT:
  // the run was stopped, it did not crash.
  const struct rlimit no_core = {0, 0};
  (void)::setrlimit(RLIMIT_CORE, &no_core);
#if defined(__linux__)
  (void)::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);  // no core where the core pattern pipes it away
#endif
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);  // delivered, with its default action, when this returns
}

}  // namespace

OutputFile::~OutputFile() {
  Discard();
  CloseDescriptor(directory_);
}

void OutputFile::Reset() {
  Discard();
  CloseDescriptor(directory_);
  name_.clear();
  straight_ = false;
  descriptor_ = -1;
  error_ = 0;
  finished_ = false;
  mode_ = 0;
  owner_ = 0;
  group_ = 0;
  existed_ = false;
  device_ = 0;
  inode_ = 0;
}

int OutputFile::Open(std::string_view path_text) {
  Reset();
  const std::string path(path_text);
  if (path == "-") return OpenDescriptor(STDOUT_FILENO);

  std::string name = NameOf(path);
  directory_ = OpenDirectory(AT_FDCWD, DirectoryOf(path));
  if (directory_ < 0) return errno;
  if (name.empty() || name == "." || name == "..") return EISDIR;
  // Follow the links of the last component, each from its own directory.
  struct stat info {};
  bool exists = false;
  for (int hop = 0;; ++hop) {
    if (hop == 40) return ELOOP;
    if (::fstatat(directory_, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return errno;
      break;
    }
    exists = true;
    if (!S_ISLNK(info.st_mode)) break;
    if (OnKernelFilesystem(directory_)) {
      if (const int fd = OwnDescriptor(directory_, name); fd >= 0) return OpenDescriptor(fd);
      // Another process's descriptor, or the like: what it leads to.
      if (::fstatat(directory_, name.c_str(), &info, 0) != 0) return errno;
      break;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlinkat(directory_, name.c_str(), link, sizeof link - 1);
    if (length < 0) return errno;
    const std::string next(link, static_cast<std::size_t>(length));
    const int next_directory = OpenDirectory(directory_, DirectoryOf(next));
    if (next_directory < 0) return errno;
    CloseDescriptor(directory_);
    directory_ = next_directory;
    name = NameOf(next);
    exists = false;
    if (name.empty()) return EISDIR;
  }
  name_ = name;

  const bool kernel_files = OnKernelFilesystem(directory_);
  if (exists) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    existed_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (!S_ISREG(info.st_mode) || kernel_files) {
      straight_ = true;
      return ::faccessat(directory_, name_.c_str(), W_OK, 0) == 0 ? 0 : errno;
    }
    mode_ = info.st_mode & 07777;
    owner_ = info.st_uid;
    group_ = info.st_gid;
  } else {
    if (kernel_files) return ENOENT;
    struct stat directory {};
    if (::fstat(directory_, &directory) != 0) return errno;
    device_ = directory.st_dev;
    inode_ = directory.st_ino;
    mode_ = NewFileMode();
  }
  return MakeTemporary();
}

int OutputFile::OpenDescriptor(int fd) {
  straight_ = true;
  descriptor_ = fd;
  struct stat info {};
  if (::fstat(fd, &info) != 0) return errno;
  existed_ = true;
  device_ = info.st_dev;
  inode_ = info.st_ino;
  return 0;
}

// Hidden beside the target, like an editor's swap file, and listed for the
// signal handlers before it exists.
int OutputFile::MakeTemporary() {
  const std::string stem = TemporaryName(name_);
  // A signal taken by this thread between making the file and noting it is
  // held until both are done.
  const sigset_t ending = EndSignalSet();
  sigset_t previous{};
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  int error = EEXIST;
  for (unsigned attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string temporary = stem;
    AddRandomLetters(temporary, attempt);
    slot_ = TakeSlot(directory_, temporary.c_str());
    if (slot_ < 0) {
      error = EMFILE;
      break;
    }
    fd_ = ::openat(directory_, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      temporary_ = temporary;
      error = 0;
    } else {
      error = errno;
      ReleaseSlot(slot_);
    }
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return error;
}

int OutputFile::Begin() {
  if (!straight_ || fd_ >= 0) return 0;
  if (descriptor_ >= 0) {
    // What the program printed before goes first.
    if (descriptor_ == STDOUT_FILENO && std::fflush(stdout) != 0) return ErrorOr(EIO);
    fd_ = descriptor_;
    return 0;
  }
  struct stat info {};
  const bool regular = ::fstatat(directory_, name_.c_str(), &info, 0) == 0 && S_ISREG(info.st_mode);
  fd_ = ::openat(directory_, name_.c_str(),
                 O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
  return fd_ >= 0 ? 0 : errno;
}

int OutputFile::Write(std::string_view bytes) {
  if (error_ != 0) return error_;
  if (fd_ < 0) return error_ = EBADF;
  return error_ = WriteWhole(fd_, bytes);
}

int OutputFile::Finish() {
  if (finished_) return error_;
  finished_ = true;
  if (error_ == 0 && fd_ < 0) error_ = EBADF;
  if (straight_) {
    if (descriptor_ < 0 && fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
    return error_;
  }
  if (error_ == 0 && ::fsync(fd_) != 0) error_ = errno;
  if (error_ == 0 && existed_ && (owner_ != ::geteuid() || group_ != ::getegid())) {
    (void)::fchown(fd_, owner_, group_);  // allowed to root; anyone else keeps the file as theirs
  }
  if (error_ == 0 && ::fchmod(fd_, mode_) != 0) error_ = errno;
  if (fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (error_ != 0) Discard();
  return error_;
}

int OutputFile::Commit() {
  if (const int error = Finish(); error != 0) return error;
  if (straight_) return 0;
  if (temporary_.empty()) return EBADF;
  if (::renameat(directory_, temporary_.c_str(), directory_, name_.c_str()) != 0) {
    error_ = errno;
    Discard();
    return error_;
  }
  ReleaseSlot(slot_);
  temporary_.clear();
  (void)::fsync(directory_);  // the rename on disk too; a directory only found, not read, is left
  return 0;
}

void OutputFile::Discard() {
  if (fd_ >= 0 && descriptor_ < 0) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlinkat(directory_, temporary_.c_str(), 0);
  ReleaseSlot(slot_);
  temporary_.clear();
}

bool OutputFile::SameTarget(const OutputFile& other) const {
  return device_ == other.device_ && inode_ == other.inode_ && existed_ == other.existed_ &&
         (existed_ || name_ == other.name_);
}

bool OutputFile::Replaces(dev_t device, ino_t inode) const {
  return existed_ && device_ == device && inode_ == inode;
}

int WriteWhole(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        // A non-blocking output whose reader is slow: wait until it takes more.
        struct pollfd ready = {fd, POLLOUT, 0};
        if (::poll(&ready, 1, -1) < 0 && errno != EINTR) return errno;
        continue;
      }
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int WriteOutputFile(std::string_view path, std::string_view bytes) {
  OutputFile file;
  int error = file.Open(path);
  if (error == 0) error = file.Begin();
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Commit();
  return error;
}

void RemovePendingOutputFiles() noexcept {
  for (PendingSlot& slot : g_pending) {
    if (slot.used != 0) ::unlinkat(slot.directory, slot.name, 0);
  }
}

void RemoveOutputFilesOnEndSignals() {
  for (const int signal_number : kEndSignals) {
    struct sigaction found {};
    // What the program was started with ignoring (nohup) stays ignored.
    if (sigaction(signal_number, nullptr, &found) != 0 || found.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

void HoldEndSignals() {
  const sigset_t ending = EndSignalSet();
  pthread_sigmask(SIG_BLOCK, &ending, nullptr);
}

}  // namespace platform
