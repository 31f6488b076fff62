// diffraction: the simulator's program. Run without arguments it is the
// simulator; `--help` and `--version` print a text and end, and any other
// argument is a usage error. Of the environment it reads only the display's
// settings (DIFFRACTION_DISPLAY, DIFFRACTION_TERMINAL_GRAPHICS; see the
// README) besides what the displays themselves need; DriverPath is fixed when
// the program is built, and an installed program looks beside its own
// executable first.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "diffraction/version.h"
#include "platform/files/standard_descriptors.h"
#include "platform/framebuffer/driver_location.h"
#include "program.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FROM_PROGRAM)
#error "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FROM_PROGRAM must locate the driver file"
#endif

namespace {

constexpr std::string_view kUsage =
    "Usage: diffraction [--help | --version]\n"
    "\n"
    "An interactive simulator of the diffraction of a monochromatic wave on a\n"
    "flat barrier. Started without arguments, it asks (in Polish) for the\n"
    "wavelength and the distance to the screen, then takes one key per cell of\n"
    "the 20 by 20 barrier, column by column (space: open, any other key:\n"
    "opaque), computes the field and draws it. Press k to end.\n"
    "\n"
    "The picture is shown in a window, or in the terminal where no window can\n"
    "be opened. A session can be replayed from a file: diffraction < session.txt\n"
    "\n"
    "  --help     show this text and end\n"
    "  --version  show the version and end\n"
    "\n"
    "See diffraction(1); diffraction-render(1) renders without a keyboard.\n";

// Writes a text asked for to standard output: 0, or 2 with one line on
// standard error when it cannot be written.
int PrintText(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return 0;
  const int error = errno;
  std::fprintf(stderr, "diffraction: standard output cannot be written: %s\n",
               std::strerror(error));
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // Before the window's connection or any file could take a closed one's number.
  platform::HoldStandardDescriptors();
  if (argc == 2 && std::string_view(argv[1]) == "--help") return PrintText(std::string(kUsage));
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    return PrintText(std::string("diffraction ") + diffraction::kVersion + "\n");
  }
  if (argc > 1) {
    // The first argument out of place: a second one after --help or --version.
    const std::string_view first(argv[1]);
    const char* wrong = first == "--help" || first == "--version" ? argv[2] : argv[1];
    std::fprintf(
        stderr, "diffraction: unknown argument '%s' (it takes --help or --version alone)\n", wrong);
    return 2;
  }
  return app::RunProgram(
      platform::RelocatableDriverPath(DIFFRACTION_DRIVER_FROM_PROGRAM, DIFFRACTION_DRIVER_PATH));
}
