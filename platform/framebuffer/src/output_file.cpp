/*
 * Writes output so that a regular target is replaced whole or left as it was: the bytes go to a
 * temporary file beside it, which is renamed over it at the end. Standard output, devices and
 * paths through /dev or /proc are written straight instead. The calls go Open, Begin, Write,
 * Commit, and each gives 0 or an errno value; a file dropped before Commit discards its temporary.
 * A fixed table of temporary names is shared with the handler for ending signals, which unlinks
 * whatever is still listed there.
 */
#include "platform/framebuffer/output_file.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {
namespace {

// The temporary files not yet committed, where a signal handler can reach
// them: fixed storage, a slot marked used only once its name is complete.
struct PendingSlot {
  volatile sig_atomic_t used = 0;
  char path[PATH_MAX] = {};
};
std::array<PendingSlot, 8> g_pending;

// Gives -1 when all eight slots are taken or when the name and its terminating zero do not fit.
int TakeSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < g_pending.size(); ++i) {
    if (g_pending[i].used != 0) continue;
    std::memcpy(g_pending[i].path, path.c_str(), path.size() + 1);
    g_pending[i].used = 1;
    return static_cast<int>(i);
  }
  return -1;
}

// Only the flag is dropped and the caller's index becomes -1, so releasing twice is harmless.
void ReleaseSlot(int& slot) {
  if (slot >= 0) g_pending[static_cast<std::size_t>(slot)].used = 0;
  slot = -1;
}

// Keeps a failure that left errno at 0 from being returned as 0, which callers read as success.
int ErrorOr(int fallback) {
  return errno != 0 ? errno : fallback;
}

// "out.png" gives ".", "/out.png" gives "/" and "a/b/out.png" gives "a/b".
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

// Devices, FIFOs and the descriptors of /proc/self/fd (and /dev/stdout,
// which leads there) are written straight even when they end in a regular file.
bool IsSystemPath(const std::string& path) {
  return path.starts_with("/dev/") || path.starts_with("/proc/");
}

// Follows the symlinks of the last component: the file they lead to, and
// whether the way passed a system path. ENOENT at the end is a file to make.
int FollowLinks(std::string path, std::string& target, bool& through_system) {
  // The prefix test needs an absolute path: "stdout" named from within /dev must become
  // "/dev/stdout".
  if (!path.starts_with('/')) {
    char cwd[PATH_MAX];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return ErrorOr(ENOENT);
    path = std::string(cwd) + "/" + path;
  }
  through_system = IsSystemPath(path);
  // Links that lead back to themselves end here with ELOOP.
  for (int hop = 0; hop < 40; ++hop) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
      if (errno != ENOENT) return errno;
      target = path;
      return 0;
    }
    if (!S_ISLNK(info.st_mode)) {
      target = path;
      return 0;
    }
    char link[PATH_MAX];
    const ssize_t length = ::readlink(path.c_str(), link, sizeof link - 1);
    if (length < 0) return errno;
    const std::string next(link, static_cast<std::size_t>(length));
    // A relative link counts from the directory that holds it: "/a/b/link" to "../c" becomes
    // "/a/b/../c".
    path = next.starts_with('/') ? next : DirectoryOf(path).append("/").append(next);
    through_system = through_system || IsSystemPath(path);
  }
  return ELOOP;
}

// The mask can only be read by setting it, hence the two calls. With a mask of 022 the result is
// 0644.
mode_t NewFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

// Makes the rename itself durable; failures are ignored because the new file is already in place.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

// Restoring the default action before raising again lets the parent see a process ended by that
// signal, not an ordinary exit.
void OnEndSignal(int signal_number) {
  RemovePendingOutputFiles();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);  // delivered, with its default action, when this returns
}

}  // namespace

OutputFile::~OutputFile() {
  Discard();
}

int OutputFile::Open(std::string_view path_text) {
  Discard();
  const std::string path(path_text);
  if (path == "-") {
    straight_ = true;
    to_standard_output_ = true;
    struct stat info {};
    if (::fstat(STDOUT_FILENO, &info) != 0) return errno;
    // With the identity of whatever standard output leads to, "-" and an existing file it is
    // redirected into compare as the same target.
    existed_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    return 0;
  }
  bool through_system = false;
  if (const int error = FollowLinks(path, target_, through_system); error != 0) return error;

  struct stat info {};
  if (::stat(target_.c_str(), &info) == 0) {
    if (S_ISDIR(info.st_mode)) return EISDIR;
    existed_ = true;
    device_ = info.st_dev;
    inode_ = info.st_ino;
    if (!S_ISREG(info.st_mode) || through_system) {
      straight_ = true;
      return ::access(target_.c_str(), W_OK) == 0 ? 0 : errno;
    }
    mode_ = info.st_mode & 07777;
    owner_ = info.st_uid;
    group_ = info.st_gid;
  } else {
    if (errno != ENOENT) return errno;
    struct stat directory {};
    if (::stat(DirectoryOf(target_).c_str(), &directory) != 0) return errno;
    if (!S_ISDIR(directory.st_mode)) return ENOTDIR;
    // A file still to be made has no inode, so its directory's identity and its name stand in:
    // "new.png" and "./new.png" match.
    device_ = directory.st_dev;
    inode_ = directory.st_ino;
    new_name_ = NameOf(target_);
    mode_ = NewFileMode();
  }

  // Hidden beside the target, like an editor's swap file.
  std::string temporary = DirectoryOf(target_) + "/." + NameOf(target_) + ".XXXXXX";
  // A signal between making the file and noting it would leave it behind.
  sigset_t ending{};
  sigset_t previous{};
  sigemptyset(&ending);
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&ending, signal_number);
  pthread_sigmask(SIG_BLOCK, &ending, &previous);
  fd_ = ::mkostemp(temporary.data(), O_CLOEXEC);
  const int made_error = errno;
  if (fd_ >= 0) {
    temporary_ = temporary;
    slot_ = TakeSlot(temporary_);
  }
  // A signal held back meanwhile arrives here, when the handler can already find the name in its
  // slot.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (fd_ < 0) return made_error;
  // Without a slot the handler could not remove the file, so opening fails instead.
  if (slot_ < 0) {
    Discard();
    return EMFILE;
  }
  return 0;
}

// Straight targets are opened, and regular ones emptied, only here, so a failure between Open and
// Begin leaves their contents alone. For a temporary file there is nothing to do.
int OutputFile::Begin() {
  if (!straight_ || fd_ >= 0) return 0;
  if (to_standard_output_) {
    // What the program printed before goes first.
    if (std::fflush(stdout) != 0) return ErrorOr(EIO);
    fd_ = STDOUT_FILENO;
    return 0;
  }
  struct stat info {};
  const bool regular = ::stat(target_.c_str(), &info) == 0 && S_ISREG(info.st_mode);
  fd_ = ::open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | (regular ? O_TRUNC : 0));
  return fd_ >= 0 ? 0 : errno;
}

// The first error sticks: later writes return it and Commit fails with it. A short write goes on
// with the rest, so 4 of 10 bytes taken leaves 6 for the next round.
int OutputFile::Write(std::string_view bytes) {
  if (error_ != 0) return error_;
  if (fd_ < 0) return error_ = EBADF;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return error_ = errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

int OutputFile::Commit() {
  int error = error_;
  if (fd_ < 0 && error == 0) error = EBADF;
  if (straight_) {
    if (!to_standard_output_ && fd_ >= 0 && ::close(fd_) != 0 && error == 0) error = errno;
    fd_ = -1;
    return error;
  }
  // The data must reach the disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  if (error == 0 && ::fsync(fd_) != 0) error = errno;
  if (error == 0 && existed_ && (owner_ != ::geteuid() || group_ != ::getegid())) {
    (void)::fchown(fd_, owner_, group_);  // allowed to root; anyone else keeps the file as theirs
  }
  // Comes after fchown, which may clear the set-user-ID and set-group-ID bits.
  if (error == 0 && ::fchmod(fd_, mode_) != 0) error = errno;
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    Discard();
    return error;
  }
  // The temporary name is gone after the rename; forgetting it keeps Discard from unlinking that
  // name later.
  ReleaseSlot(slot_);
  temporary_.clear();
  SyncDirectory(DirectoryOf(target_));
  return 0;
}

// Can be called repeatedly, and after Commit finds nothing to do. The slot is released after the
// unlink, so a signal in between still finds the name.
void OutputFile::Discard() {
  if (fd_ >= 0 && !to_standard_output_) ::close(fd_);
  fd_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  ReleaseSlot(slot_);
  temporary_.clear();
}

// Means something only once Open has succeeded on both files.
bool OutputFile::SameTarget(const OutputFile& other) const {
  return device_ == other.device_ && inode_ == other.inode_ && existed_ == other.existed_ &&
         new_name_ == other.new_name_;
}

int WriteOutputFile(std::string_view path, std::string_view bytes) {
  OutputFile file;
  int error = file.Open(path);
  if (error == 0) error = file.Begin();
  if (error == 0) error = file.Write(bytes);
  if (error == 0) error = file.Commit();
  return error;
}

// Runs inside the signal handler, so it keeps to unlink and the fixed table, without allocating or
// locking.
void RemovePendingOutputFiles() noexcept {
  for (PendingSlot& slot : g_pending) {
    if (slot.used != 0) ::unlink(slot.path);
  }
}

void RemoveOutputFilesOnEndSignals() {
  // The same three signals that Open blocks; one added here must be added there too.
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction action {};
    action.sa_handler = OnEndSignal;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
  }
}

}  // namespace platform
