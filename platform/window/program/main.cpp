// diffraction-picture: keeps the last picture of a diffraction run on the
// desktop after the run has ended. The program starts it itself, with the
// picture on descriptor 3; it is not meant to be run by hand.
#include <cstdio>

#include "kept_picture.h"
#include "window.h"

int main() {
  const auto picture = platform::window::ReceiveKeptPicture(platform::window::kKeeperSocket);
  if (!picture) {
    std::fprintf(stderr,
                 "diffraction-picture: shows the last picture of a diffraction run; "
                 "diffraction starts it itself\n");
    return 2;
  }
  return platform::window::ShowUntilClosed(*picture, platform::window::kKeeperSocket);
}
