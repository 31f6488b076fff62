// The terminal's images: the size and encoding time of one frame as a sixel
// image and as a kitty image (the indexed PNG the framebuffer module writes, and
// for comparison RGB compressed with zlib), for the typical finished screen
// and for the worst case of 1-pixel checkers; a sixel frame after one
// progress dot; and the time to ask a terminal that answers at once.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/framebuffer/framebuffer.h"
#include "platform/graphics/graphics.h"
#include "platform/terminal/terminal_image.h"
#include "platform/terminal/terminal_kitty.h"
#include "platform/terminal/terminal_query.h"
#include "platform/terminal/terminal_sixel.h"
#include "test_support/headless_graphics.h"
#include "test_support/palette.h"

namespace {

// The frame, the labels, the barrier and the screen picture in greys.
platform::Framebuffer Typical() {
  test_support::StartHeadlessGraphics(DIFFRACTION_TEST_DRIVER_DIR);
  platform::SetColor(15);
  platform::Rectangle(155, 105, 255, 205);
  platform::OutTextXY(10, 10, "(spacja - przerwa)(inny klawisz - przes\x88ona)");
  platform::OutTextXY(120, 70, "wyglad przeslony");
  platform::OutTextXY(350, 30, "wyglad ekranu");
  std::mt19937 random(7);
  const int greys[4] = {0, 8, 7, 15};
  for (int i = 0; i < 100; ++i) {
    for (int j = 0; j < 100; ++j) {
      const int grey = greys[(i * i + j * j) / 900 % 4];
      for (int k = 0; k < 4; ++k) {
        // Dithered where the field's level lies between two greys.
        const int shade = (random() % 8 == 0) ? greys[(grey + 1) % 4] : grey;
        platform::PutPixel(302 + 2 * i + k % 2, 52 + 2 * j + k / 2, shade);
      }
    }
  }
  platform::OutTextXY(20, 350, "klawisz k - koniec");
  platform::Framebuffer screen = platform::DrawnFramebuffer();
  platform::ResetGraphics();
  return screen;
}

platform::Framebuffer Checkers() {
  platform::Framebuffer screen(640, 480);
  for (int y = 0; y < 480; ++y) {
    for (int x = 0; x < 640; ++x) screen.Set(x, y, (x + y) % 2 == 0 ? 15 : 1);
  }
  return screen;
}

template <typename Encode>
void Frame(benchmark::State& state, const platform::Framebuffer& framebuffer, Encode encode) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string frame = encode(framebuffer);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}

std::string Sixel(const platform::Framebuffer& framebuffer) {
  return platform::terminal::SixelImage(framebuffer, test_support::kStandardPalette, 1);
}
std::string Kitty(const platform::Framebuffer& framebuffer) {
  return platform::terminal::KittyImage(framebuffer, test_support::kStandardPalette, 1, 7);
}
// The other form a kitty image may take, RGB compressed with zlib at its
// fastest level, as it would be carried: base64, a third larger.
std::string RgbZlib(const platform::Framebuffer& framebuffer) {
  std::vector<unsigned char> rgb;
  rgb.reserve(640 * 480 * 3);
  for (const std::uint8_t index : framebuffer.pixels()) {
    const platform::Rgb colour = test_support::kStandardPalette[index & 0x0Fu];
    rgb.insert(rgb.end(), {colour.r, colour.g, colour.b});
  }
  uLongf size = compressBound(static_cast<uLong>(rgb.size()));
  std::string packed(size, '\0');
  compress2(reinterpret_cast<Bytef*>(packed.data()), &size, rgb.data(),
            static_cast<uLong>(rgb.size()), Z_BEST_SPEED);
  packed.resize((size + 2) / 3 * 4);
  return packed;
}

void BM_SixelTypical(benchmark::State& state) {
  Frame(state, Typical(), Sixel);
}
void BM_SixelCheckers(benchmark::State& state) {
  Frame(state, Checkers(), Sixel);
}
void BM_KittyTypical(benchmark::State& state) {
  Frame(state, Typical(), Kitty);
}
void BM_KittyCheckers(benchmark::State& state) {
  Frame(state, Checkers(), Kitty);
}
void BM_KittyAsRgbZlibTypical(benchmark::State& state) {
  Frame(state, Typical(), RgbZlib);
}
void BM_KittyAsRgbZlibCheckers(benchmark::State& state) {
  Frame(state, Checkers(), RgbZlib);
}

// A frame after one progress dot: the character row it lies on.
void FrameAfterOneDot(benchmark::State& state, platform::terminal::Graphics kind) {
  platform::Framebuffer screen = Typical();
  platform::terminal::ImagePicture picture(kind, 1);
  (void)picture.Frame(screen, test_support::kStandardPalette, 1, 13, true);
  std::size_t bytes = 0;
  std::uint8_t colour = 0;
  for (auto _ : state) {
    screen.Set(400, 150, colour = static_cast<std::uint8_t>(10 - colour));
    const std::string frame = picture.Frame(screen, test_support::kStandardPalette, 1, 13, true);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.counters["bytes_per_frame"] = static_cast<double>(bytes);
}
void BM_SixelFrameAfterOneDot(benchmark::State& state) {
  FrameAfterOneDot(state, platform::terminal::Graphics::kSixel);
}
void BM_KittyFrameAfterOneDot(benchmark::State& state) {
  FrameAfterOneDot(state, platform::terminal::Graphics::kKitty);
}

// A fake terminal on a socket pair that answers every query at once.
void BM_AskTerminal(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  std::thread terminal([fd = fds[1]] {
    static constexpr char kAnswer[] = "\x1b_Gi=31;OK\x1b\\\x1b[?62;4;22c";
    std::string seen;
    char buffer[256];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) return;
      seen.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at = seen.find("\x1b[c"); at != std::string::npos;
           at = seen.find("\x1b[c")) {
        seen.erase(0, at + 3);
        (void)::write(fd, kAnswer, sizeof kAnswer - 1);
      }
    }
  });
  for (auto _ : state) {
    std::string typed;
    const auto answers = platform::terminal::AskTerminal(fds[0], fds[0], {.pixel_size = false},
                                                         std::chrono::milliseconds(250), typed);
    benchmark::DoNotOptimize(answers);
  }
  ::shutdown(fds[0], SHUT_RDWR);
  terminal.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

BENCHMARK(BM_SixelTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixelCheckers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyCheckers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyAsRgbZlibTypical)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyAsRgbZlibCheckers)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SixelFrameAfterOneDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KittyFrameAfterOneDot)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AskTerminal)->Unit(benchmark::kMicrosecond);

}  // namespace
