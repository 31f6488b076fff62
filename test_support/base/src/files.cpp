/*
 * Makes private temporary directories and reads and writes whole files in binary mode. Both kinds
 * of directory come from MakePrivateDirectory and differ in their end: TempDirectory removes its
 * own with the scope, while MakeTempDirectory lists its directories for one handler at program
 * exit.
 */
#include "test_support/files.h"

#include <stdlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace test_support {

namespace fs = std::filesystem;

namespace {

// mkdtemp makes it private (0700) and can never pick one that exists.
fs::path MakePrivateDirectory() {
  std::string pattern = (fs::temp_directory_path() / "diffraction-test-XXXXXX").string();
  // mkdtemp replaces the X's in place, so `pattern` holds the real path afterwards.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed in " + pattern);
  return pattern;
}

}  // namespace

TempDirectory::TempDirectory() : path_(MakePrivateDirectory()) {}

TempDirectory::~TempDirectory() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

std::string MakeTempDirectory() {
  static std::mutex guard;
  static std::vector<std::string> made;
  // Runs once, even with several threads. Registered after `made` is constructed, the handler runs
  // before `made` is destroyed.
  static const bool cleanup_registered = [] {
    std::atexit([] {
      for (const std::string& dir : made) {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
      }
    });
    return true;
  }();
  (void)cleanup_registered;
  std::string dir = MakePrivateDirectory().string();
  const std::lock_guard<std::mutex> lock(guard);
  made.push_back(dir);
  return dir;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::uint8_t> ReadFileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriteFileBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace test_support
