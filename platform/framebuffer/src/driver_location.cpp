#include "platform/framebuffer/driver_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <climits>
#include <filesystem>

#include "platform/framebuffer/driver_file.h"

namespace platform {
namespace {

// Asked of the name without opening it: a pipe or a device of that name is
// refused at once, and the driver file is opened only by the one that
// reads it.
bool IsReadableRegularFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

}  // namespace

std::string ProgramDirectory() {
#if defined(__linux__)
  // One readlink: the link's own status (what read_symlink asks first) says
  // nothing here.
  std::array<char, PATH_MAX> target;
  const ssize_t length = ::readlink("/proc/self/exe", target.data(), target.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= target.size()) return {};
  const std::filesystem::path program(std::string(target.data(), static_cast<std::size_t>(length)));
  if (!program.is_absolute()) return {};
  return program.parent_path().string();
#else
  return {};
#endif
}

std::string ChooseDriverPath(std::string_view program_directory, std::string_view from_program,
                             std::string_view configured) {
  if (program_directory.empty() || from_program.empty()) return std::string(configured);
  // The executable's path has no symbolic links left, so ".." is taken lexically.
  std::string beside =
      (std::filesystem::path(program_directory) / from_program).lexically_normal().string();
  if (IsReadableRegularFile(JoinDriverPath(beside, kDriverFileName))) return beside;
  return std::string(configured);
}

std::string DriverFileFor(std::string_view driver_path) {
  const std::string there = JoinDriverPath(driver_path, kDriverFileName);
  return IsReadableRegularFile(there) ? there : std::string(kDriverFileName);
}

std::string RelocatableDriverPath(std::string_view from_program, std::string_view configured) {
  // A program with nothing to look for beside it does not ask where it is.
  if (from_program.empty()) return std::string(configured);
  return ChooseDriverPath(ProgramDirectory(), from_program, configured);
}

}  // namespace platform
