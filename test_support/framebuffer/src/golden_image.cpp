/*
 * Checks a framebuffer against a stored PNG by colour, and lends tests a temporary current
 * directory and a redirected standard output. Both of these are state of the whole process, put
 * back when a scope ends, so nested uses must end in reverse order. The images left by a failed
 * comparison have relative names, so they land in whichever directory is current at that moment.
 */
#include "test_support/golden_image.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/framebuffer/png.h"
#include "test_support/rgb_image.h"

namespace test_support {

namespace fs = std::filesystem;

WorkingDirectory::WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
  fs::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  // The overload with an error code does not throw for a missing directory; an exception leaving a
  // destructor would end the process.
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string CaptureStandardOutput(const std::function<void()>& body) {
  // Text still buffered from before the call would otherwise come out in the captured file.
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(sink), STDOUT_FILENO);
  struct Restore {
    int saved;
    ~Restore() {
      // Flushed while descriptor 1 still leads to the file, or the tail of the output would escape
      // to the real one. As a destructor this also runs when body throws.
      std::fflush(stdout);
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
    }
  };
  {
    Restore restore{saved};
    body();
  }
  std::rewind(sink);
  std::string text;
  char buffer[256];
  std::size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, sink)) > 0) text.append(buffer, got);
  std::fclose(sink);
  return text;
}

fs::path BuiltDriverDirectory() {
  return DIFFRACTION_TEST_DRIVER_DIR;
}

std::string CompareWithGolden(const platform::Framebuffer& framebuffer,
                              const platform::Palette& palette, const std::string& name) {
  const fs::path golden = fs::path(DIFFRACTION_TEST_GOLDEN_DIR) / (name + ".png");
  const char* update = std::getenv("DIFFRACTION_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") {
    return platform::WritePng(framebuffer, palette, golden.string(), 1) == 0
               ? ""
               : "cannot write golden";
  }
  const std::optional<test_support::RgbImage> expected = test_support::ReadPng(golden);
  if (!expected) return "no golden image " + golden.string();
  std::ostringstream problem;
  long differing = 0;
  platform::Framebuffer diff(framebuffer.width(), framebuffer.height());
  if (expected->width != framebuffer.width() || expected->height != framebuffer.height()) {
    problem << "size " << framebuffer.width() << "x" << framebuffer.height() << ", golden "
            << expected->width << "x" << expected->height;
  } else {
    for (int y = 0; y < framebuffer.height(); ++y) {
      for (int x = 0; x < framebuffer.width(); ++x) {
        const platform::Rgb actual = palette[framebuffer.At(x, y)];
        if (actual == expected->At(x, y)) {
          // Palette indices: matching pixels become 0 or 8, so that the 12 of the differing ones
          // stands out.
          diff.Set(x, y, framebuffer.At(x, y) == 0 ? 0 : 8);
        } else {
          diff.Set(x, y, 12);
          if (differing++ == 0) problem << "first difference at (" << x << ", " << y << ")";
        }
      }
    }
  }
  // A size mismatch leaves the count at 0 and shows only in the text.
  if (differing == 0 && problem.str().empty()) return "";
  if (differing > 0) problem << "; " << differing << " pixels differ";
  (void)platform::WritePng(framebuffer, palette, name + ".actual.png", 1);
  (void)platform::WritePng(diff, palette, name + ".diff.png", 1);
  problem << "; wrote " << name << ".actual.png and " << name << ".diff.png in "
          << fs::current_path().string();
  return problem.str();
}

}  // namespace test_support
