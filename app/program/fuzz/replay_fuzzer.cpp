// A whole run of the program replayed from bytes, as `diffraction < FILE`
// replays one: the bytes are the standard input (read through the terminal's
// key decoder), the headless display stands for the window. Every replay
// ends with one of the run's statuses, without a crash and without a hang.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/run.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/terminal/terminal_input.h"

#ifndef DIFFRACTION_FUZZ_DRIVER_DIR
#error "DIFFRACTION_FUZZ_DRIVER_DIR must name the directory of the driver file"
#endif

namespace {

// What the run writes is only checked for its end.
class Discarded final : public platform::ConsoleOutput {
 public:
  void Write(std::string_view) override {}
};

// The bytes as a file read from its start, as a redirected standard input.
int InputFile(const std::uint8_t* data, std::size_t size) {
  const int fd = memfd_create("replay", MFD_CLOEXEC);
  if (fd < 0) std::abort();
  for (std::size_t done = 0; done < size;) {
    const ssize_t written = ::write(fd, data + done, size - done);
    if (written <= 0) std::abort();
    done += static_cast<std::size_t>(written);
  }
  if (::lseek(fd, 0, SEEK_SET) != 0) std::abort();
  return fd;
}

bool IsRunStatus(int status) {
  switch (status) {
    case 0:    // "k" at the end
    case 106:  // a number that does not read
    case 200:  // division by zero
    case 205:  // overflow
    case 255:  // the input used up: the break
      return true;
    default:
      return false;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Discarded discarded;
  platform::SetConsoleOutput(&discarded);
  platform::ResetKeyboard();
  platform::ResetConsoleInput();
  platform::ResetGraphics();
  platform::UseHeadlessDisplay();

  const int fd = InputFile(data, size);
  int status = -1;
  {
    platform::TerminalInput input(fd);
    platform::AttachKeySource(input);
    app::Run run{DIFFRACTION_FUZZ_DRIVER_DIR};
    status = app::ExecuteToExitStatus(run);
    platform::DetachKeySource(input);
  }
  ::close(fd);
  if (!IsRunStatus(status)) std::abort();
  return 0;
}
