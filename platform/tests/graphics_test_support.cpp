/*
 * Gives graphics tests temporary surroundings and compares a drawn screen with a stored PNG. The
 * directory guards and the output capture change state of the whole process, the current directory
 * and descriptor 1, and put it back when their scope ends, so tests must not overlap in using
 * them. The comparison turns colour indices into RGB through the palette and answers with an empty
 * string for a match or a description of the mismatch. Its result images go to the current
 * directory, so a working directory set by a guard decides where they land.
 */
#include "graphics_test_support.h"

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/png.h"

namespace graphics_test {

namespace fs = std::filesystem;

ScratchDirectory::ScratchDirectory() {
  std::random_device seed;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path candidate =
        fs::temp_directory_path() / ("graphics-test-" + std::to_string(seed()));
    // False means that the name already exists, so another number is tried; a directory made by
    // someone else is never adopted and later deleted. Other failures throw.
    if (fs::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
  throw std::runtime_error("no scratch directory");
}

ScratchDirectory::~ScratchDirectory() {
  // The overload with an error code keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

WorkingDirectory::WorkingDirectory(const fs::path& path) : previous_(fs::current_path()) {
  fs::current_path(path);
}

WorkingDirectory::~WorkingDirectory() {
  std::error_code ignored;
  fs::current_path(previous_, ignored);
}

std::string CaptureStandardOutput(const std::function<void()>& body) {
  // Text buffered earlier would otherwise be flushed into the sink and counted as the body's
  // output.
  std::fflush(stdout);
  std::FILE* sink = std::tmpfile();
  const int saved = ::dup(STDOUT_FILENO);
  ::dup2(::fileno(sink), STDOUT_FILENO);
  // Restores descriptor 1 even when the body throws. The flush has to come before the dup2, or the
  // body's last buffered text would reach the real output instead of the sink.
  struct Restore {
    int saved;
    ~Restore() {
      std::fflush(stdout);
      ::dup2(saved, STDOUT_FILENO);
      ::close(saved);
    }
  };
  {
    Restore restore{saved};
    body();
  }
  // The duplicated descriptor shares its file position with the sink, so after the body's writes
  // it stands at the end.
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

std::vector<std::uint8_t> ReadFile(const fs::path& path) {
  // A file that cannot be opened gives an empty vector, just like an empty file.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::optional<RgbImage> ReadPng(const fs::path& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) return std::nullopt;
  image.format = PNG_FORMAT_RGB;
  RgbImage result;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  // One element per pixel, filled by libpng as packed RGB rows, so an element must stay exactly
  // three bytes.
  result.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  if (png_image_finish_read(&image, nullptr, result.pixels.data(), 0, nullptr) == 0) {
    png_image_free(&image);
    return std::nullopt;
  }
  return result;
}

std::string CompareWithGolden(const platform::Framebuffer& screen, const platform::Palette& palette,
                              const std::string& name) {
  const fs::path golden = fs::path(DIFFRACTION_TEST_GOLDEN_DIR) / (name + ".png");
  const char* update = std::getenv("DIFFRACTION_UPDATE_GOLDEN");
  // Writes the golden image and returns without comparing, so an update run passes whenever the
  // write succeeds.
  if (update != nullptr && std::string(update) == "1") {
    return platform::WritePng(screen, palette, golden.string(), 1) == 0 ? ""
                                                                        : "cannot write golden";
  }
  const std::optional<RgbImage> expected = ReadPng(golden);
  if (!expected) return "no golden image " + golden.string();
  std::ostringstream problem;
  long differing = 0;
  platform::Framebuffer diff(screen.width(), screen.height());
  if (expected->width != screen.width() || expected->height != screen.height()) {
    problem << "size " << screen.width() << "x" << screen.height() << ", golden " << expected->width
            << "x" << expected->height;
  } else {
    for (int y = 0; y < screen.height(); ++y) {
      for (int x = 0; x < screen.width(); ++x) {
        const platform::Rgb actual = palette[screen.At(x, y)];
        // Colours are compared, not indices: two palette entries of the same colour match.
        if (actual == expected->At(x, y)) {
          diff.Set(x, y, screen.At(x, y) == 0 ? 0 : 8);
        } else {
          diff.Set(x, y, 12);
          if (differing++ == 0) problem << "first difference at (" << x << ", " << y << ")";
        }
      }
    }
  }
  // A size mismatch leaves the count at 0, so the text has to be checked as well.
  if (differing == 0 && problem.str().empty()) return "";
  if (differing > 0) problem << "; " << differing << " pixels differ";
  (void)platform::WritePng(screen, palette, name + ".actual.png", 1);
  (void)platform::WritePng(diff, palette, name + ".diff.png", 1);
  problem << "; wrote " << name << ".actual.png and " << name << ".diff.png in "
          << fs::current_path().string();
  return problem.str();
}

}  // namespace graphics_test
