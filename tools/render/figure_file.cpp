/*
 * Puts a figure in place by way of mkstemp and rename. Open creates the temporary file, Commit
 * writes, closes and renames it, and the destructor clears up what is left. A descriptor_ of -1
 * and an empty temporary_ mark what is no longer owned, and moving, committing and destroying all
 * rely on these marks. Commit closes the descriptor, so it can succeed only once per object.
 */
#include "figure_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace render {

std::variant<FigureFile, std::string> FigureFile::Open(const std::string& path) {
  // mkstemp overwrites the X's in place, so it needs a writable buffer ending in NUL. The suffix
  // keeps the file in the target's directory, where rename can replace the target in one step.
  std::vector<char> name(path.begin(), path.end());
  for (const char c : std::string_view(".tmp-XXXXXX")) name.push_back(c);
  name.push_back('\0');
  const int descriptor = mkstemp(name.data());
  if (descriptor < 0) return "cannot write " + path + ": " + std::strerror(errno);
  // mkstemp makes it private; a figure is as readable as any new file.
  const mode_t mask = umask(0);
  // The mask can only be read by setting it, so the old one goes straight back. A mask of 022
  // gives the file mode 0644.
  umask(mask);
  fchmod(descriptor, 0666 & ~mask);
  return FigureFile(path, name.data(), descriptor);
}

FigureFile::FigureFile(FigureFile&& other) noexcept
    : path_(std::move(other.path_)),
      temporary_(std::move(other.temporary_)),
      descriptor_(other.descriptor_) {
  // Without these two resets the moved-from object's destructor would close the descriptor and
  // delete the file under its new owner.
  other.descriptor_ = -1;
  other.temporary_.clear();
}

FigureFile::~FigureFile() {
  if (descriptor_ >= 0) close(descriptor_);
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

std::optional<std::string> FigureFile::Commit(std::string_view bytes) {
  const auto failure = [&](int error) {
    return "cannot write " + path_ + ": " + std::strerror(error);
  };
  while (!bytes.empty()) {
    const ssize_t written = write(descriptor_, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of zero bytes sets no errno, so it is reported as a full disk instead of looping
    // forever.
    if (written <= 0) return failure(written < 0 ? errno : ENOSPC);
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  const int closed = close(descriptor_);
  // Cleared before the result is looked at, so that the destructor does not close the same number
  // again after a failed close.
  descriptor_ = -1;
  if (closed != 0) return failure(errno);
  if (std::rename(temporary_.c_str(), path_.c_str()) != 0) return failure(errno);
  temporary_.clear();
  return std::nullopt;
}

}  // namespace render
