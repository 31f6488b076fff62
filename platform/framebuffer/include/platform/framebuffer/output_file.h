// Files the user owns, written whole or not at all.
//
// A regular file (new, existing, or reached through symlinks) is written to a
// temporary file beside it and renamed over it only when everything was
// written, synced and closed without error; until then, and on any failure,
// stop or signal, the old file stays exactly as it was. Any other target (a
// device, a FIFO, standard output as "-", anything under /dev or /proc) is
// written straight, opened only when the writing begins, and never removed.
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
  // Everything is written: flushes, syncs, closes and renames over the
  // target. Returns 0 or the first errno met; on failure the target is as it was.
  int Commit();
  // Drops what was written to the temporary file; a straight target is left as it is.
  void Discard();

  // The same file as other's target (by device and inode, or by directory
  // and name for a file still to be made).
  bool SameTarget(const OutputFile& other) const;

 private:
  std::string target_;  // the file replaced, or the path written straight
  std::string temporary_;
  bool straight_ = false;
  bool to_standard_output_ = false;
  int fd_ = -1;
  int error_ = 0;  // the first failure of Write
  int slot_ = -1;  // in the table the signal handlers clean up
  mode_t mode_ = 0;
  uid_t owner_ = 0;
  gid_t group_ = 0;
  bool existed_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::string new_name_;  // for a file still to be made: its name in the directory device_/inode_
};

// Open, Begin, Write and Commit at once, for bytes already at hand. Returns
// 0 or an errno value.
int WriteOutputFile(std::string_view path, std::string_view bytes);

// Removes every temporary file not yet committed. Async-signal-safe: for the
// run's signal handlers.
void RemovePendingOutputFiles() noexcept;

// For a program without other signal handlers: SIGINT, SIGTERM and SIGHUP
// remove the temporary files, then end the program as the signal does by
// default.
void RemoveOutputFilesOnEndSignals();

}  // namespace platform
