// Files the user owns, written whole or not at all.
//
// What a path names decides how it is written. A regular file (new,
// existing, or reached through symlinks, wherever it lives) is written to a
// temporary file beside it and renamed over it only when everything was
// written, synced and closed without error; until then, and on any failure,
// stop or signal, the old file stays exactly as it was. Anything else is
// written straight, opened only when the writing begins, and never removed:
// a device, a FIFO, a socket, the kernel's files (/proc, /sys), and a
// descriptor the program was given ("-", /dev/stdout, /dev/fd/N), which is
// written as it is, whatever it leads to.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace platform {

class OutputFile {
 public:
  OutputFile() = default;
  // An output never committed is discarded.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // Checks the target before any work is done; for a regular file makes the
  // temporary file, which proves the directory exists and takes files.
  // Returns 0 or an errno value (EISDIR for a directory).
  int Open(std::string_view path);
  // Opens a target written straight (a FIFO may wait here for its reader);
  // nothing to do for a temporary file. Returns 0 or an errno value.
  int Begin();
  // Appends bytes, between Begin and Commit. Returns 0 or an errno value;
  // the first failure is also what Commit returns.
  int Write(std::string_view bytes);
  // Everything is written: syncs, sets the mode and closes, leaving only
  // the rename to Commit. Returns 0 or the first errno met; on failure the
  // output is discarded and the target is as it was.
  int Finish();
  // Finishes if that is not done yet, then renames over the target.
  // Returns 0 or the first errno met; on failure the target is as it was.
  int Commit();
  // Drops what was written to the temporary file; a straight target is left as it is.
  void Discard();

  // The same file as other's target (by device and inode, or by directory
  // and name for a file still to be made).
  bool SameTarget(const OutputFile& other) const;
  // The target is the existing file with this device and inode.
  bool Replaces(dev_t device, ino_t inode) const;

 private:
  void Reset();
  int OpenDescriptor(int fd);
  int MakeTemporary();

  int directory_ = -1;  // the target's directory, where every name below is looked up
  std::string name_;    // the file replaced, or written straight, in directory_
  std::string temporary_;
  bool straight_ = false;
  int descriptor_ = -1;  // a descriptor written as it is ("-", /dev/fd/N)
  int fd_ = -1;
  int error_ = 0;  // the first failure of Write or Finish
  bool finished_ = false;
  int slot_ = -1;  // in the table the signal handlers clean up
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool existed_ = false;
  dev_t device_ = 0;  // of the target, or of directory_ for a file still to be made
  ino_t inode_ = 0;
};

// Writes all of bytes to fd, through interruptions and short writes; a
// non-blocking fd is waited for. Returns 0 or an errno value.
int WriteWhole(int fd, std::string_view bytes);

// Open, Begin, Write and Commit at once, for bytes already at hand. Returns
// 0 or an errno value.
int WriteOutputFile(std::string_view path, std::string_view bytes);

// Removes every temporary file not yet committed. Async-signal-safe:
// registered with the exit guard once a temporary file is made, so every
// way out that unwinds nothing removes them.
void RemovePendingOutputFiles() noexcept;

// For a program without other signal handlers: the signals that end a
// program by default and are sent to stop one (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU) remove
// the temporary files, then end the program as the signal does, without a
// core. A signal found ignored (nohup) stays ignored.
void RemoveOutputFilesOnEndSignals();

// Blocks those signals in the calling thread for good, so that what follows
// (the renames of a set of outputs committed as a whole) is not cut short;
// one that comes meanwhile is dropped when the process exits. Only for the
// end of a run, on the thread that takes the signals (no other thread of the
// program may take them).
void HoldEndSignals();

}  // namespace platform
