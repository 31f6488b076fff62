// The driver file: its layout, the strict reader, the file the build writes,
// where it is looked for, and the generator's checks on the font source.
#include "platform/framebuffer/driver_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support/files.h"
#include "test_support/golden_image.h"
#include "test_support/palette.h"

namespace {

namespace fs = std::filesystem;
using platform::DriverData;
using platform::DriverLoad;
using test_support::ReadFileBytes;
using test_support::TempDirectory;
using test_support::WorkingDirectory;
using test_support::WriteFileBytes;

// The result only views the vector's bytes, so the vector must outlive it. A temporary passed
// straight into a ParseDriverFile call lasts until that full expression ends, which is long enough
// because the parsed data comes back by value.
std::span<const std::uint8_t> Span(const std::vector<std::uint8_t>& bytes) {
  return bytes;
}

// Each call builds the same data, so a test can encode one copy and compare the result with
// another. Red climbs in steps of 17 from 0 to 255 for colour 15, green falls as red climbs and
// blue is the index, so swapped channels or colours show. Glyph bytes count upwards and wrap at
// 256, so the pattern repeats every 32 codes.
DriverData SampleData() {
  DriverData data;
  for (std::size_t c = 0; c < data.palette.size(); ++c) {
    const auto v = static_cast<std::uint8_t>(c * 17);
    data.palette[c] = {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(c)};
  }
  for (std::size_t code = 0; code < 256; ++code) {
    for (std::size_t row = 0; row < 8; ++row) {
      data.font.glyphs[code][row] = static_cast<std::uint8_t>(code * 8 + row);
    }
  }
  return data;
}

// 0xCBF43926 is the well-known check value of this CRC for the nine digits as text. Empty input
// gives 0.
TEST(DriverFileTest, ChecksumIsTheStandardCrc32) {
  const std::string check = "123456789";
  const std::vector<std::uint8_t> bytes(check.begin(), check.end());
  EXPECT_EQ(platform::Crc32(Span(bytes)), 0xCBF43926u);
  EXPECT_EQ(platform::Crc32({}), 0u);
}

TEST(DriverFileTest, EncodedFileReadsBackUnchanged) {
  const DriverData data = SampleData();
  const std::vector<std::uint8_t> bytes = platform::EncodeDriverFile(data);
  ASSERT_EQ(bytes.size(), platform::kDriverFileSize);
  // The documented places of the first fields.
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 7), "DFBGIDR");
  // Multi-byte fields and table offsets are tested against literal places rather than through the
  // parser, since an encoder and a parser that shared a mistake would still agree with each other.
  EXPECT_EQ(bytes[8], 1);
  // The palette starts at 16 with three bytes a colour, so this is byte 16 + 45 + 2 = 63, the last
  // one before the font at 64.
  EXPECT_EQ(bytes[16 + 3 * 15 + 2], 15);                       // blue of colour 15
  // Glyphs take eight bytes each in code order: 64 + 520 + 3 = byte 587. The sample value 523 is
  // stored as its low byte, 11.
  EXPECT_EQ(bytes[64 + 8 * 0x41 + 3], (0x41 * 8 + 3) & 0xFF);  // row 3 of 'A'
  const auto parsed = platform::ParseDriverFile(Span(bytes));
  ASSERT_TRUE(parsed.has_value());
  EXPECT_EQ(*parsed, data);
}

TEST(DriverFileTest, AnyChangeToAFixedFieldOrTheSizeIsRejected) {
  const std::vector<std::uint8_t> good = platform::EncodeDriverFile(SampleData());
  struct Change {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  // One byte is altered at a time and the old checksum is kept. Palette and font bytes may hold
  // other values in a valid file, so for those two rows the stale checksum is the ground for
  // rejection. The checksum itself starts at 64 + 2048 = 2112.
  const Change changes[] = {
      {"magic", 0, 'X'},         {"magic end", 7, 0},       {"version 2", 8, 2},
      {"version high", 9, 1},    {"header size", 10, 17},   {"colour count", 12, 256 - 1},
      {"glyph width", 13, 16},   {"glyph height", 14, 9},   {"reserved", 15, 1},
      {"palette", 16 + 4, 0x77}, {"font", 64 + 1000, 0x5A}, {"checksum", 2112, 0},
  };
  for (const Change& change : changes) {
    std::vector<std::uint8_t> bad = good;
    // A change that wrote the value already there would leave a valid file and test nothing, so
    // edits to SampleData must keep these values different.
    ASSERT_NE(bad[change.offset], change.value) << change.what;
    bad[change.offset] = change.value;
    EXPECT_FALSE(platform::ParseDriverFile(Span(bad))) << change.what;
  }
  // A field fixed again with a fresh checksum is still wrong: the checksum
  // alone does not make a file valid.
  std::vector<std::uint8_t> later = good;
  later[8] = 2;
  // The checksum covers the 2112 bytes before it and is stored lowest byte first. It must be
  // computed after the version byte is changed, or the file would fail for its checksum and not
  // for its version.
  const std::uint32_t crc = platform::Crc32(std::span(later).first(2112));
  for (std::size_t i = 0; i < 4; ++i) later[2112 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
  EXPECT_FALSE(platform::ParseDriverFile(Span(later)));

  // The size must match exactly: one byte more, one byte fewer and no bytes at all are each
  // refused, though the longer file still begins with a complete valid one.
  std::vector<std::uint8_t> longer = good;
  longer.push_back(0);
  std::vector<std::uint8_t> shorter(good.begin(), good.end() - 1);
  EXPECT_FALSE(platform::ParseDriverFile(Span(longer)));
  EXPECT_FALSE(platform::ParseDriverFile(Span(shorter)));
  EXPECT_FALSE(platform::ParseDriverFile({}));
}

TEST(DriverFileTest, BuiltFileHoldsTheStandardPaletteAndTheFont) {
  const std::vector<std::uint8_t> bytes =
      ReadFileBytes(test_support::BuiltDriverDirectory() / "EGAVGA.BGI");
  const auto data = platform::ParseDriverFile(Span(bytes));
  ASSERT_TRUE(data.has_value());
  const platform::Palette expected = test_support::kStandardPalette;
  EXPECT_EQ(data->palette, expected);

  const platform::Glyph blank{};
  EXPECT_EQ(data->font.glyphs[' '], blank);
  // Every printable ASCII character and every Polish letter has a glyph of
  // its own: none is blank (but the space) and none is the replacement box.
  const platform::Glyph replacement = data->font.glyphs[0x01];
  // Codes are gathered first so that both groups go through the same two checks. The space, 0x20,
  // is left out because it has to be blank.
  std::vector<int> codes;
  for (int c = 0x21; c <= 0x7E; ++c) codes.push_back(c);
  // These eighteen bytes lie above the ASCII range, so the loop before does not reach them.
  for (int c : {0xA5, 0xA4, 0x86, 0x8F, 0xA9, 0xA8, 0x88, 0x9D, 0xE4, 0xE3, 0xA2, 0xE0, 0x98, 0x97,
                0xAB, 0x8D, 0xBE, 0xBD}) {
    codes.push_back(c);
  }
  for (const int code : codes) {
    const platform::Glyph& glyph = data->font.glyphs[static_cast<std::size_t>(code)];
    EXPECT_NE(glyph, blank) << std::hex << code;
    EXPECT_NE(glyph, replacement) << std::hex << code;
  }
  // Glyphs never reach the last column, so neighbouring cells never touch.
  for (const auto& glyph : data->font.glyphs) {
    // The box is exempt from the column rule. It is recognised by its shape, not by its code,
    // because codes without a glyph of their own hold the same box.
    if (glyph == replacement) continue;
    // Bit 7 is the leftmost pixel of a row and bit 0 the rightmost, so the mask picks the eighth
    // column.
    for (const std::uint8_t row : glyph) EXPECT_EQ(row & 0x01, 0);
  }
}

TEST(DriverFileTest, ByteOf852LetterLStrokeIsThatLetter) {
  const std::vector<std::uint8_t> bytes =
      ReadFileBytes(test_support::BuiltDriverDirectory() / "EGAVGA.BGI");
  const auto data = platform::ParseDriverFile(Span(bytes));
  ASSERT_TRUE(data.has_value());
  // An l whose stem is crossed by a rising stroke, drawn in the font source.
  const platform::Glyph l_stroke = {0b00110000, 0b00010000, 0b00010100, 0b00011000,
                                    0b00110000, 0b01010000, 0b00111000, 0b00000000};
  EXPECT_EQ(data->font.glyphs[0x88], l_stroke);
  // It is the l with a stroke added, not the plain l.
  const platform::Glyph& plain_l = data->font.glyphs['l'];
  EXPECT_NE(plain_l, l_stroke);
  // Mask 0x10 is the fourth column from the left, where the stem stands. It is set in rows 0 to 6
  // and clear in row 7 of the stroked letter, and the plain one must agree row by row.
  for (std::size_t row = 0; row < 8; ++row) {
    EXPECT_EQ(plain_l[row] & 0x10, l_stroke[row] & 0x10) << "the stem, row " << row;
  }
}

TEST(DriverFileTest, PathsAreJoinedWithTheHostSeparator) {
  struct Case {
    const char* directory;
    const char* joined;
  };
  // One slash goes between the parts unless the directory is empty or already ends in one. An
  // empty directory gives the bare name, not "/EGAVGA.BGI", which would point at the root. A drive
  // letter gets no special treatment.
  const Case cases[] = {
      {"", "EGAVGA.BGI"},
      {"/usr/share/diffraction", "/usr/share/diffraction/EGAVGA.BGI"},
      {"/usr/share/diffraction/", "/usr/share/diffraction/EGAVGA.BGI"},
      {"c:/gx/dk/bgi", "c:/gx/dk/bgi/EGAVGA.BGI"},
      {"bgi", "bgi/EGAVGA.BGI"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::JoinDriverPath(c.directory, "EGAVGA.BGI"), c.joined) << c.directory;
  }
}

// Gives each test two empty directories in a scratch tree: one is passed to the loader as the
// driver directory, the other is the current directory during the load. Tests put files in either
// and tell from the data which one was taken.
class DriverLookupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(driver_dir());
    fs::create_directory(work_dir());
  }
  fs::path driver_dir() const { return scratch_.path() / "bgi"; }
  fs::path work_dir() const { return scratch_.path() / "work"; }
  // The loader's second place is the process's current directory, so in_work has to stay alive
  // until the call has returned.
  DriverLoad Load(DriverData& data) {
    WorkingDirectory in_work(work_dir());
    return platform::LoadDriverFile(driver_dir().string(), data);
  }

  TempDirectory scratch_;
  const std::vector<std::uint8_t> valid_ = platform::EncodeDriverFile(SampleData());
  // A second valid file with its own correct checksum. It differs from valid_ only in colour 1,
  // {1, 2, 3} instead of {17, 238, 1}, and that is how a test knows which file was loaded.
  const std::vector<std::uint8_t> other_ = [] {
    DriverData data = SampleData();
    data.palette[1] = {1, 2, 3};
    return platform::EncodeDriverFile(data);
  }();
};

TEST_F(DriverLookupTest, FoundInTheDriverDirectoryBeforeTheCurrentOne) {
  WriteFileBytes(driver_dir() / "EGAVGA.BGI", valid_);
  WriteFileBytes(work_dir() / "EGAVGA.BGI", other_);
  DriverData data;
  ASSERT_EQ(Load(data), DriverLoad::kLoaded);
  EXPECT_EQ(data, SampleData());
}

TEST_F(DriverLookupTest, MissingThereButPresentInTheCurrentDirectory) {
  WriteFileBytes(work_dir() / "EGAVGA.BGI", other_);
  DriverData data;
  ASSERT_EQ(Load(data), DriverLoad::kLoaded);
  EXPECT_EQ(data.palette[1], (platform::Rgb{1, 2, 3}));
}

TEST_F(DriverLookupTest, MissingInBoth) {
  DriverData data;
  EXPECT_EQ(Load(data), DriverLoad::kNotFound);
  // Names differing only in case are other files on this host.
  WriteFileBytes(work_dir() / "egavga.bgi", valid_);
  EXPECT_EQ(Load(data), DriverLoad::kNotFound);
}

// Something of the right name that is not a regular file counts as absent, so the search goes on
// to the current directory. With FIFOs in both places the answer is kNotFound, not kInvalid.
TEST_F(DriverLookupTest, ADirectoryOrAFifoOfThatNameIsNoFile) {
  fs::create_directory(driver_dir() / "EGAVGA.BGI");
  WriteFileBytes(work_dir() / "EGAVGA.BGI", valid_);
  DriverData data;
  EXPECT_EQ(Load(data), DriverLoad::kLoaded);
  // A FIFO with no writer: passed over at once, not waited on.
  fs::remove(driver_dir() / "EGAVGA.BGI");
  // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did so would
  // hang here. Mode 0600 lets the owner read it, so permissions are not what rules it out.
  ASSERT_EQ(mkfifo((driver_dir() / "EGAVGA.BGI").c_str(), 0600), 0);
  EXPECT_EQ(Load(data), DriverLoad::kLoaded);
  fs::remove(work_dir() / "EGAVGA.BGI");
  ASSERT_EQ(mkfifo((work_dir() / "EGAVGA.BGI").c_str(), 0600), 0);
  EXPECT_EQ(Load(data), DriverLoad::kNotFound);
}

TEST_F(DriverLookupTest, TheFirstFileFoundDecidesEvenWhenInvalid) {
  // The cut at 100 bytes falls after the palette, 36 bytes into the font, so a loader that filled
  // the caller's data while reading would already have overwritten the colours.
  std::vector<std::uint8_t> truncated(valid_.begin(), valid_.begin() + 100);
  WriteFileBytes(driver_dir() / "EGAVGA.BGI", truncated);
  WriteFileBytes(work_dir() / "EGAVGA.BGI", valid_);
  DriverData data;
  data.palette[0] = {9, 9, 9};
  EXPECT_EQ(Load(data), DriverLoad::kInvalid);
  EXPECT_EQ(data.palette[0], (platform::Rgb{9, 9, 9})) << "an invalid file changes nothing";

  // A whole valid file padded with zeros to 1 MiB. Reading just the expected number of bytes would
  // accept it, so the loader has to notice that more follows.
  std::vector<std::uint8_t> oversized = valid_;
  oversized.resize(1 << 20, 0);
  WriteFileBytes(driver_dir() / "EGAVGA.BGI", oversized);
  EXPECT_EQ(Load(data), DriverLoad::kInvalid);
  // An empty file still exists, so it is invalid rather than missing and the good file in the
  // current directory is not tried.
  WriteFileBytes(driver_dir() / "EGAVGA.BGI", {});
  EXPECT_EQ(Load(data), DriverLoad::kInvalid);
}

// The generator refuses a font source with a fault, and writes no file then.
TEST(DriverGeneratorTest, RejectsMalformedFontSources) {
  const std::string box =
      "== ?? box\n#######.\n#.....#.\n#.....#.\n#.....#.\n#.....#.\n"
      "#.....#.\n#######.\n........\n";
  // The header line is 8 characters and each row 9 with its newline. Below, substr(8) therefore
  // drops the header alone, and substr(17) drops the header and the first row so that a faulty
  // pair can take their place.
  const std::string glyph_a =
      "== 41 A\n..###...\n.#...#..\n.#...#..\n.#####..\n.#...#..\n"
      ".#...#..\n.#...#..\n........\n";
  struct Case {
    const char* what;
    std::string source;
    bool valid;
  };
  const Case cases[] = {
      {"a good source", "# comment\n\n" + box + glyph_a, true},
      {"no replacement glyph", glyph_a, false},
      {"a glyph twice", box + glyph_a + glyph_a, false},
      {"a short row", box + "== 41 A\n..###..\n" + glyph_a.substr(17), false},
      {"a stray cell", box + "== 41 A\n..##x...\n" + glyph_a.substr(17), false},
      {"a glyph cut short", box + "== 41 A\n..###...\n", false},
      {"a bad code", box + "== 4G A\n" + glyph_a.substr(8), false},
      {"text outside a glyph", box + "hello\n" + glyph_a, false},
  };
  for (const Case& c : cases) {
    TempDirectory scratch;
    const fs::path source = scratch.path() / "font.txt";
    const fs::path output = scratch.path() / "EGAVGA.BGI";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the generator opens the file.
    std::ofstream(source) << c.source;
    const std::string command = "timeout 20 '" + std::string(DIFFRACTION_TEST_MAKE_DRIVER_FILE) +
                                "' '" + source.string() + "' '" + output.string() + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_EQ(status == 0, c.valid) << c.what;
    EXPECT_EQ(fs::exists(output), c.valid) << c.what;
    if (c.valid) {
      const auto data = platform::ParseDriverFile(Span(ReadFileBytes(output)));
      ASSERT_TRUE(data.has_value());
      // Row 3 of the source, ".#####..", becomes 0b01111100: the leftmost cell is the highest bit.
      EXPECT_EQ(data->font.glyphs['A'][3], 0b01111100);
      EXPECT_EQ(data->font.glyphs['B'], data->font.glyphs[0])
          << "codes without a glyph get the box";
    }
  }
}

}  // namespace
