// Helpers shared by the graphics tests: scratch directories, captured
// standard output, PNG files read back, golden images.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/framebuffer.h"

namespace graphics_test {

// A fresh directory, removed with everything in it at the end of the scope.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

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
std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// A PNG read back as RGB rows.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<platform::Rgb> pixels;
  platform::Rgb At(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};
std::optional<RgbImage> ReadPng(const std::filesystem::path& path);

// Compares a screen with tests/golden/NAME.png. On a difference it writes
// NAME.actual.png and NAME.diff.png (differing pixels red) into the test's
// working directory and returns a description; with DIFFRACTION_UPDATE_GOLDEN=1
// in the environment it writes the golden image instead.
std::string CompareWithGolden(const platform::Framebuffer& screen, const platform::Palette& palette,
                              const std::string& name);

}  // namespace graphics_test
