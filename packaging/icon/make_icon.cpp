// Makes the desktop icon from a screen the renderer wrote (--png): the
// intensity picture, the 200 by 200 pixels of the 100 by 100 screen points,
// centred on a black square of the icon's size.
//
//   make_icon SCREEN.png ICON.png SIZE
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/pattern_points.h"

namespace {

constexpr int kPoints = 100;

int Fail(const std::string& message) {
  std::fprintf(stderr, "make_icon: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return Fail("usage: make_icon SCREEN.png ICON.png SIZE");
  const int size = std::atoi(argv[3]);
  const int picture = app::PointX(kPoints + 1) - app::PointX(1);
  if (size < picture) return Fail("the icon is smaller than the picture");

  png_image screen{};
  screen.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&screen, argv[1]) == 0) return Fail(screen.message);
  screen.format = PNG_FORMAT_RGB;
  std::vector<png_byte> pixels(PNG_IMAGE_SIZE(screen));
  if (png_image_finish_read(&screen, nullptr, pixels.data(), 0, nullptr) == 0) {
    return Fail(screen.message);
  }
  const int left = app::PointX(1);
  const int top = app::PointY(1);
  if (static_cast<int>(screen.width) < left + picture ||
      static_cast<int>(screen.height) < top + picture) {
    return Fail("the screen is smaller than the program's");
  }

  // Byte offsets of RGB pixels, row by row.
  const auto at = [](int x, int y, std::size_t width) {
    return (static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x)) * 3;
  };
  const auto icon_width = static_cast<std::size_t>(size);
  std::vector<png_byte> icon(icon_width * icon_width * 3, 0);
  const int margin = (size - picture) / 2;
  for (int y = 0; y < picture; ++y) {
    for (int x = 0; x < picture; ++x) {
      const std::size_t from = at(left + x, top + y, screen.width);
      const std::size_t to = at(margin + x, margin + y, icon_width);
      for (std::size_t c = 0; c < 3; ++c) icon[to + c] = pixels[from + c];
    }
  }
  png_image out{};
  out.version = PNG_IMAGE_VERSION;
  out.width = static_cast<png_uint_32>(size);
  out.height = static_cast<png_uint_32>(size);
  out.format = PNG_FORMAT_RGB;
  if (png_image_write_to_file(&out, argv[2], 0, icon.data(), 0, nullptr) == 0) {
    return Fail(out.message);
  }
  return 0;
}
