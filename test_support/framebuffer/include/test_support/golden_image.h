// Helpers shared by the screen and graphics tests: another working directory, captured
// standard output, golden images.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "platform/framebuffer/framebuffer.h"

namespace test_support {

// Works in another current directory for the length of the scope.
class WorkingDirectory {
 public:
  explicit WorkingDirectory(const std::filesystem::path& path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory&) = delete;
  WorkingDirectory& operator=(const WorkingDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

// Runs body with file descriptor 1 sent to a file; returns what was written.
std::string CaptureStandardOutput(const std::function<void()>& body);

// The directory the build writes the driver file to.
std::filesystem::path BuiltDriverDirectory();

// Compares a screen with tests/golden/NAME.png. On a difference it writes
// NAME.actual.png and NAME.diff.png (differing pixels red) into the test's
// working directory and returns a description; with DIFFRACTION_UPDATE_GOLDEN=1
// in the environment it writes the golden image instead.
std::string CompareWithGolden(const platform::Framebuffer& framebuffer,
                              const platform::Palette& palette, const std::string& name);

}  // namespace test_support
