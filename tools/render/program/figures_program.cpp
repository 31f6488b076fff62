#include "figures_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/framebuffer/driver_location.h"
#include "tools/render/outputs.h"

#if defined(DIFFRACTION_NO_FIGURES) && defined(DIFFRACTION_FIGURES_PROGRAM)

namespace tools::render {
namespace {

// Beside this program first (an installed tree, wherever it was installed
// or moved to), then where it was installed to.
std::string FiguresProgram() {
  const std::string beside_at(DIFFRACTION_FIGURES_FROM_PROGRAM);
  if (!beside_at.empty()) {
    const std::string directory = platform::ProgramDirectory();
    if (!directory.empty()) {
      std::string beside =
          (std::filesystem::path(directory) / beside_at).lexically_normal().string();
      if (::access(beside.c_str(), X_OK) == 0) return beside;
    }
  }
  return DIFFRACTION_FIGURES_PROGRAM;
}

}  // namespace

int HandOverToFiguresProgram(char** argv) {
  const std::string program = FiguresProgram();
  ::execv(program.c_str(), argv);
  const int error = errno;
  return WriteFailure("figures are drawn by " + program +
                      ", which cannot be started: " + std::strerror(error));
}

}  // namespace tools::render

#else

namespace tools::render {

int HandOverToFiguresProgram(char** /*argv*/) {
  return WriteFailure("this build of the renderer draws no figures");
}

}  // namespace tools::render

#endif
