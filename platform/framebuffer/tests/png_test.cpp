// Screens saved as PNG: exact colours, whole-number scaling, failures
// reported as error numbers and never as half-written files.
#include "platform/framebuffer/png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/golden_image.h"
#include "test_support/rgb_image.h"

namespace {

namespace fs = std::filesystem;

// Each channel follows its own formula, so no two entries are alike and a swapped index or channel
// shows: entry 5 is {80, 250, 15}.
platform::Palette TestPalette() {
  platform::Palette palette{};
  for (std::size_t i = 0; i < palette.size(); ++i) {
    palette[i] = {static_cast<std::uint8_t>(i * 16), static_cast<std::uint8_t>(255 - i),
                  static_cast<std::uint8_t>(i * 3)};
  }
  return palette;
}

// A screen like the programs' own: blocks, a grid of dots, a frame and
// text on black, so that the compressor meets long runs, repeated rows
// and short matches.
platform::Framebuffer ScreenLikePicture() {
  platform::Framebuffer fb(640, 480);
  platform::Font font;
  for (std::size_t c = 0; c < font.glyphs.size(); ++c) {
    for (int row = 0; row < platform::kGlyphSize; ++row) {
      // The made-up glyphs spare the test a driver file. The sum is cut to its low eight bits:
      // character 40, row 0 gives 1480, stored as 200.
      font.glyphs[c][static_cast<std::size_t>(row)] =
          static_cast<std::uint8_t>(c * 37 + static_cast<std::size_t>(row) * 11);
    }
  }
  platform::FillRect(fb, 155, 105, 255, 205, 15);
  for (int y = 52; y < 252; y += 2) {
    // The start shifts by one pixel on every other drawn row, which staggers the dots: row 52
    // starts at 302 in colour 3, row 54 at 303 in colour 5. Rows divisible by 7, such as 56, are
    // drawn in colour 0.
    for (int x = 302 + (y / 2) % 2; x < 502; x += 2) fb.Set(x, y, static_cast<std::uint8_t>(y % 7));
  }
  // The dots reach only from 302 to 501 across and from 52 to 250 down, so the frame around them
  // covers none.
  platform::DrawRectOutline(fb, 300, 50, 502, 252, 2);
  platform::DrawText(fb, font, 8, 8, "(spacja - przerwa)(inny klawisz)", 7);
  platform::DrawText(fb, font, 120, 70, "wyglad przeslony", 14);
  return fb;
}

// What libpng reads back from a PNG of palette indices: the size, the
// palette and every index, untouched by any conversion.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<platform::Rgb> palette;
  // Row by row from the top, one byte a pixel, with no padding: pixel (x, y) is at y * width + x.
  std::vector<std::uint8_t> indices;
};

// Gives nothing when libpng reports an error or when the image is not 8-bit palette colour. No
// libpng transformation is asked for, so the bytes that come back are the stored indices.
std::optional<IndexedImage> DecodeIndexed(const std::string& bytes) {
  struct Source {
    // Only a reference: the caller's string has to outlive the decoding, which it does because all
    // reading ends before the function returns.
    const std::string& bytes;
    std::size_t at = 0;
  } source{bytes};
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // The image and the row list are declared ahead of setjmp, so a jump back from libpng does not
  // leave their scope with destructors unrun.
  IndexedImage image;
  std::vector<png_bytep> rows;
  // The direct call gives 0 and decoding goes on. An error inside libpng, or png_error in the
  // reader below, jumps back here with another value, and the read structures are freed on that
  // way out too.
  if (setjmp(png_jmpbuf(png)) != 0) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  png_set_read_fn(png, &source, [](png_structp reader, png_bytep data, png_size_t length) {
    auto* from = static_cast<Source*>(png_get_io_ptr(reader));
    // Compared with what is left rather than by adding to the position: with 100 bytes and 96
    // read, a request for 8 exceeds the 4 remaining. png_error does not return, so the copy below
    // never runs past the end.
    if (length > from->bytes.size() - from->at) png_error(reader, "short");
    std::memcpy(data, from->bytes.data() + from->at, length);
    from->at += length;
  });
  png_read_info(png, info);
  // At lower bit depths a PNG packs several indices into one byte, which would not fit the one
  // byte a pixel that the buffer and the comparisons count on.
  if (png_get_color_type(png, info) != PNG_COLOR_TYPE_PALETTE ||
      png_get_bit_depth(png, info) != 8) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::nullopt;
  }
  image.width = static_cast<int>(png_get_image_width(png, info));
  image.height = static_cast<int>(png_get_image_height(png, info));
  png_colorp colours = nullptr;
  int count = 0;
  // The colours stay in libpng's own storage, so they are copied out before the structures are
  // destroyed.
  png_get_PLTE(png, info, &colours, &count);
  for (int i = 0; i < count; ++i)
    image.palette.push_back({colours[i].red, colours[i].green, colours[i].blue});
  // Sized before the row pointers are taken, since a later resize could move the buffer and leave
  // them dangling.
  image.indices.resize(static_cast<std::size_t>(image.width) *
                       static_cast<std::size_t>(image.height));
  rows.reserve(static_cast<std::size_t>(image.height));
  for (int y = 0; y < image.height; ++y) {
    rows.push_back(image.indices.data() +
                   static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width));
  }
  png_read_image(png, rows.data());
  // Reads on through the end chunk, so a file cut off after its pixels counts as a failure as
  // well.
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return image;
}

// Reads the four bytes at the given place, most significant first: 00 00 01 F4 is 500. Going
// through unsigned char keeps bytes above 7F from turning negative, and widening before the shift
// keeps the top byte out of a signed int's sign bit. The caller sees to it that four bytes are
// there.
std::uint32_t BigEndian32(const std::string& bytes, std::size_t at) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// The zlib stream of a PNG's image data: every IDAT chunk's data, joined.
std::string ImageDataStream(const std::string& png) {
  std::string stream;
  // Chunks start after the 8-byte signature. Each has 4 bytes of length, 4 of type, the data and 4
  // of checksum, so fewer than 12 bytes left cannot be a chunk.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = BigEndian32(png, at);
    if (png.compare(at + 4, 4, "IDAT") == 0) stream.append(png, at + 8, length);
    // The length counts the data alone. The header chunk at 8 holds 13 bytes, so the next chunk is
    // at 8 + 12 + 13 = 33.
    at += 12 + std::size_t{length};
  }
  return stream;
}

// The stream inflated: each row's filter byte, then the row.
std::string Inflate(const std::string& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  std::string out;
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int result = Z_OK;
  // Goes round while zlib has more to give. A damaged or cut-off stream ends the loop with another
  // result, which the check below reports instead of looping forever.
  while (result == Z_OK) {
    char buffer[65536];
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = inflate(&z, Z_NO_FLUSH);
    // avail_out is the room left over, so the difference is what this round produced; the last
    // round seldom fills the buffer.
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  EXPECT_EQ(result, Z_STREAM_END);
  inflateEnd(&z);
  return out;
}

// A screen, in a file or as a terminal's image, decodes to its own indices
// (each a scale x scale square) and the palette given, in every size.
TEST(PngTest, EveryPixelBecomesAScaledSquareOfItsColour) {
  test_support::TempDirectory scratch;
  platform::Framebuffer small(5, 3);
  for (int y = 0; y < 3; ++y) {
    // The fifteen pixels get the indices 0 to 14, all different, so a shifted, mirrored or
    // transposed picture cannot pass.
    for (int x = 0; x < 5; ++x) small.Set(x, y, static_cast<std::uint8_t>((x + 5 * y) % 16));
  }
  const platform::Framebuffer screen = ScreenLikePicture();
  const platform::Palette palette = TestPalette();
  struct Case {
    const char* name;
    const platform::Framebuffer& fb;
    int scale;
  };
  for (const Case& c : {Case{"small", small, 1}, Case{"small", small, 3}, Case{"screen", screen, 1},
                        Case{"screen", screen, 2}}) {
    // The scale is part of the name, which keeps the two small pictures in separate files;
    // small3.png is read again at the end.
    const std::string name = c.name + std::to_string(c.scale);
    const fs::path path = scratch.path() / (name + ".png");
    ASSERT_EQ(platform::WritePng(c.fb, palette, path.string(), c.scale), 0) << name;
    std::string terminal;
    ASSERT_EQ(platform::EncodePng(c.fb, palette, c.scale, terminal, platform::PngUse::kTerminal),
              0);
    for (const std::string& bytes : {test_support::ReadFile(path), terminal}) {
      const auto image = DecodeIndexed(bytes);
      ASSERT_TRUE(image.has_value()) << name;
      ASSERT_EQ(image->width, c.fb.width() * c.scale) << name;
      ASSERT_EQ(image->height, c.fb.height() * c.scale) << name;
      EXPECT_EQ(image->palette, std::vector<platform::Rgb>(palette.begin(), palette.end())) << name;
      int wrong = 0;
      for (int y = 0; y < image->height; ++y) {
        for (int x = 0; x < image->width; ++x) {
          const std::uint8_t index =
              image->indices[static_cast<std::size_t>(y) * static_cast<std::size_t>(image->width) +
                             static_cast<std::size_t>(x)];
          // Whole-number division leads back to the source pixel: at scale 3, columns 3 to 5 all
          // come from column 1. The count rises only on a mismatch, and only the first five are
          // described, so a broken picture does not flood the output.
          if (index != c.fb.At(x / c.scale, y / c.scale) && ++wrong <= 5) {
            ADD_FAILURE() << name << ": " << x << "," << y << " is " << int{index};
          }
        }
      }
      EXPECT_EQ(wrong, 0) << name;
    }
  }
  // And in RGB, as a viewer shows it.
  const auto shown = test_support::ReadPng(scratch.path() / "small3.png");
  ASSERT_TRUE(shown.has_value());
  for (int y = 0; y < shown->height; ++y) {
    for (int x = 0; x < shown->width; ++x) {
      EXPECT_EQ(shown->At(x, y), palette[small.At(x / 3, y / 3)]) << x << "," << y;
    }
  }
}

// Each kind of picture is compressed as chosen: the zlib header's level
// field (0 for zlib's fastest levels, 2 for its default) and every row's
// filter (0, none).
TEST(PngTest, EachKindOfPictureIsCompressedAsChosen) {
  const platform::Framebuffer screen = ScreenLikePicture();
  const platform::Palette palette = TestPalette();
  std::vector<std::uint8_t> figure;
  for (int y = 0; y < 300; ++y) {
    for (int x = 0; x < 400; ++x) {
      // A square of 199 x 199 pixels with a colour gradient on white. Inside it x and y stay below
      // 250, so both fit a byte.
      const bool map = x > 50 && x < 250 && y > 40 && y < 240;
      for (const int channel : {map ? x : 255, map ? y : 255, map ? 80 : 255}) {
        figure.push_back(static_cast<std::uint8_t>(channel));
      }
    }
  }
  struct Case {
    const char* kind;
    std::function<int(std::string&)> encode;
    int level_field;
  };
  const Case cases[] = {
      {"screen file", [&](std::string& b) { return platform::EncodePng(screen, palette, 1, b); },
       0},
      {"screen file at scale 2",
       [&](std::string& b) { return platform::EncodePng(screen, palette, 2, b); }, 0},
      {"terminal image",
       [&](std::string& b) {
         return platform::EncodePng(screen, palette, 1, b, platform::PngUse::kTerminal);
       },
       2},
      {"figure", [&](std::string& b) { return platform::EncodeRgbPng(400, 300, figure, b); }, 0},
  };
  for (const Case& c : cases) {
    std::string png;
    ASSERT_EQ(c.encode(png), 0) << c.kind;
    const std::string stream = ImageDataStream(png);
    ASSERT_GE(stream.size(), 2U) << c.kind;
    const auto method = static_cast<unsigned char>(stream[0]);
    const auto flags = static_cast<unsigned char>(stream[1]);
    EXPECT_EQ(method & 0x0F, 8) << c.kind;  // deflate
    // The two header bytes, read as one number, must be a multiple of 31. 78 9C is 30876 = 31 *
    // 996 with level field 2; 78 01 is 30721 = 31 * 991 with level field 0.
    EXPECT_EQ((method * 256 + flags) % 31, 0) << c.kind;
    EXPECT_EQ(flags >> 6, c.level_field) << c.kind;
    const std::string rows = Inflate(stream);
    // Width and height open the header chunk's data, at 16 and 20: 8 bytes of signature, 4 of
    // length, 4 of type. An index takes one byte and an RGB pixel three, so a figure's row is 1200
    // bytes plus its filter byte.
    const std::size_t row_bytes = BigEndian32(png, 16) * (c.kind == std::string("figure") ? 3 : 1);
    const std::size_t height = BigEndian32(png, 20);
    ASSERT_EQ(rows.size(), height * (row_bytes + 1)) << c.kind;
    std::set<int> filters;
    for (std::size_t y = 0; y < height; ++y) filters.insert(rows[y * (row_bytes + 1)]);
    EXPECT_EQ(filters, std::set<int>{0}) << c.kind;
  }
}

// The indices are the drawing's own, 0..15: they go in as they are, with no
// pass over the picture to look for one outside the palette.
TEST(PngTest, TheIndicesGoInAsTheyAreWithNoPassToCheckThem) {
  platform::Framebuffer fb(4, 2);
  // 200 lies far outside the 16 colours, so an encoder that checked, masked or clamped indices
  // would change the result.
  fb.Set(2, 1, 200);
  std::string png;
  ASSERT_EQ(platform::EncodePng(fb, TestPalette(), 1, png), 0);
  // Two rows of five bytes, a filter byte and four indices each. The second row starts at byte 5,
  // so pixel 2 is byte 8, where C8 (200) stands. The length is given because the text holds zero
  // bytes.
  EXPECT_EQ(Inflate(ImageDataStream(png)), std::string("\0\0\0\0\0\0\0\0\xC8\0", 10));
}

TEST(PngTest, AnRgbPictureKeepsEveryPixel) {
  test_support::TempDirectory scratch;
  constexpr int kWidth = 7;
  constexpr int kHeight = 4;
  std::vector<std::uint8_t> rgb;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Each value fits a byte: the first two reach 180 at most, and the third falls no lower than
      // 255 - 18 = 237.
      for (const int channel : {x * 30, y * 60, 255 - x * y}) {
        rgb.push_back(static_cast<std::uint8_t>(channel));
      }
    }
  }
  std::string bytes;
  ASSERT_EQ(platform::EncodeRgbPng(kWidth, kHeight, rgb, bytes), 0);
  const fs::path path = scratch.path() / "rgb.png";
  test_support::WriteFile(path, bytes);
  const auto image = test_support::ReadPng(path);
  ASSERT_TRUE(image.has_value());
  ASSERT_EQ(image->width, kWidth);
  ASSERT_EQ(image->height, kHeight);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::size_t at = static_cast<std::size_t>(y * kWidth + x) * 3;
      EXPECT_EQ(image->At(x, y), (platform::Rgb{rgb[at], rgb[at + 1], rgb[at + 2]}))
          << x << "," << y;
    }
  }
  // Sizes that do not match the pixels are refused, and nothing is written.
  std::string untouched = "before";
  // Five rows of seven pixels would need 105 bytes, and the picture has 84.
  EXPECT_EQ(platform::EncodeRgbPng(kWidth, kHeight + 1, rgb, untouched), EINVAL);
  EXPECT_EQ(platform::EncodeRgbPng(0, kHeight, rgb, untouched), EINVAL);
  EXPECT_EQ(untouched, "before");
}

TEST(PngTest, FailuresAreErrorNumbersAndLeaveNoFile) {
  test_support::TempDirectory scratch;
  const platform::Framebuffer fb(4, 4);
  const platform::Palette palette = TestPalette();
  const std::string path = (scratch.path() / "out.png").string();
  EXPECT_EQ(platform::WritePng(fb, palette, path, 0), EINVAL);
  EXPECT_EQ(platform::WritePng(fb, palette, path, 17), EINVAL);
  EXPECT_EQ(platform::WritePng(platform::Framebuffer(), palette, path, 1), EINVAL);
  EXPECT_FALSE(fs::exists(path));
  EXPECT_EQ(platform::WritePng(fb, palette, (scratch.path() / "no" / "x.png").string(), 1), ENOENT);
  EXPECT_EQ(platform::WritePng(fb, palette, scratch.path().string(), 1), EISDIR);
  // An empty directory rules out more than out.png: a temporary file left under another name would
  // show here too.
  EXPECT_TRUE(fs::is_empty(scratch.path()));
}

// The screenshot's writer: a device is written straight and stays; a file
// reached through a symlink is replaced, the link kept, with the file's mode.
TEST(PngTest, ADeviceIsWrittenStraightAndALinkedFileReplacedInItsPlace) {
  test_support::TempDirectory scratch;
  const platform::Framebuffer fb(4, 4);
  const platform::Palette palette = TestPalette();
  // A full device of our own: writing fails with ENOSPC, and the node stays.
  const fs::path full = scratch.path() / "full";
  // Making a device node needs privileges; where it is refused, this part is left out and the test
  // goes on with the link.
  if (mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    EXPECT_EQ(platform::WritePng(fb, palette, full.string(), 1), ENOSPC);
    // A writer that renamed a finished file over the path would have left a regular file here.
    EXPECT_TRUE(fs::is_character_file(full));
    // Removed so that the listing at the end finds only the picture and its link.
    fs::remove(full);
  }
  const fs::path real = scratch.path() / "real.png";
  test_support::WriteFile(real, "old");
  // Mode 0640 differs from the 0600 or 0644 that new files commonly get, so the check below can
  // tell a kept mode from a fresh one.
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A relative target is resolved from the link's own directory, not from the working directory.
  fs::create_symlink("real.png", scratch.path() / "link.png");
  ASSERT_EQ(platform::WritePng(fb, palette, (scratch.path() / "link.png").string(), 2), 0);
  EXPECT_TRUE(fs::is_symlink(scratch.path() / "link.png"));
  const auto image = test_support::ReadPng(real);
  ASSERT_TRUE(image.has_value());
  // Four pixels at scale 2: the file behind the link holds the new picture.
  EXPECT_EQ(image->width, 8);
  EXPECT_EQ(fs::status(real).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    names.push_back(entry.path().filename().string());
  }
  // Directories are listed in no set order. Comparing the whole sorted list also catches a
  // temporary file left behind.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"link.png", "real.png"}));
}

}  // namespace
