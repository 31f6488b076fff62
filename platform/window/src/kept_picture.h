// The last frame of a run handed to a window of its own that outlives the
// run: diffraction-picture, a small program installed beside diffraction.
// The run starts it in a session of its own and sends it the picture, its
// palette and the place of the run's window over a socket; the keeper
// answers one byte once its window shows the picture.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/framebuffer/framebuffer.h"

namespace platform::window {

// Where a window is on the desktop and how large it is, in pixels.
struct WindowPlace {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(WindowPlace, WindowPlace) = default;
};

struct KeptPicture {
  Framebuffer screen;
  Palette palette{};
  WindowPlace place;
};

// The name of the keeper's executable.
inline constexpr const char* kKeeperProgram = "diffraction-picture";
// The descriptor on which the keeper finds its socket.
inline constexpr int kKeeperSocket = 3;

// The message: a text line naming it, the place (four 32-bit signed
// numbers), the screen's width and height (16-bit), the palette (16 RGB
// triples) and one byte per pixel, row by row; numbers little-endian.
std::string EncodeKeptPicture(const KeptPicture& picture);
// Nothing unless `bytes` is exactly one such message with a screen of 1 to
// 2048 pixels each way, a window of 1 to 65535 pixels each way and every
// pixel a palette index.
std::optional<KeptPicture> DecodeKeptPicture(std::string_view bytes);

// The run's side: starts the keeper, found beside the program's own
// executable, else where the programs are installed, else on PATH, detached
// from the terminal (a new session, standard streams on the null device,
// every signal at its default), sends it the picture and waits for its
// window to show it, a second at most. A signal that ends the run from the
// keeper's start on ends the keeper too. "" when the picture shows,
// otherwise why not ("diffraction-picture is not at ...").
std::string HandToKeeper(const KeptPicture& picture);

// The keeper's side: the whole message from `fd`, read to its end (five
// seconds at most); nothing when it is not a valid one.
std::optional<KeptPicture> ReceiveKeptPicture(int fd);

}  // namespace platform::window
