#include "platform/framebuffer/driver_location.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "platform/framebuffer/driver_file.h"

namespace platform {
namespace {

// Non-blocking, so a pipe or a device of that name is refused at once
// instead of holding the start.
bool IsReadableRegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  ::close(fd);
  return regular;
}

}  // namespace

std::string ProgramDirectory() {
#if defined(__linux__)
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error || !program.is_absolute()) return {};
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
  return ChooseDriverPath(ProgramDirectory(), from_program, configured);
}

}  // namespace platform
