/*
 * Turns a palette and font into a fixed-size, checksummed driver image and back, and finds and
 * reads that image on disk. Encoder and parser share one table of offsets, so a layout change has
 * to be made there and reaches both. Loading joins a path, opens it as a regular file, reads it
 * into a bounded buffer and hands the bytes to the parser, which checks size, header and checksum
 * before it copies anything out. The descriptor passes from the opening step to the reading step,
 * which closes it.
 */
#include "platform/framebuffer/driver_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#if !defined(__EMSCRIPTEN__)
#include <zlib.h>
#endif

namespace platform {
namespace {

// The layout; FORMAT.md beside the generator tells the same in a table.
constexpr std::array<std::uint8_t, 8> kMagic = {'D', 'F', 'B', 'G', 'I', 'D', 'R', 0x1A};
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kHeaderSizeOffset = 10;
constexpr std::size_t kColourCountOffset = 12;
constexpr std::size_t kGlyphWidthOffset = 13;
constexpr std::size_t kGlyphHeightOffset = 14;
constexpr std::size_t kReservedOffset = 15;
constexpr std::size_t kHeaderSize = 16;
constexpr std::size_t kPaletteOffset = kHeaderSize;
// Each offset follows from the one before: with 16 colours and 8-row glyphs the font starts at 16
// + 48 = 64 and the checksum at 64 + 2048 = 2112, which with its 4 bytes gives the 2116 asserted
// below.
constexpr std::size_t kFontOffset = kPaletteOffset + 3 * kPaletteSize;
constexpr std::size_t kFontBytes = 256 * kGlyphSize;
constexpr std::size_t kChecksumOffset = kFontOffset + kFontBytes;
static_assert(kChecksumOffset + 4 == kDriverFileSize);

#if defined(__EMSCRIPTEN__)
// The page's build has no zlib: the checksum a byte at a time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
  std::array<std::uint32_t, 256> table{};
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // One step of the reflected CRC for each bit of the index: the low bit leaves first, and when
    // it was set the polynomial is folded in.
    for (int k = 0; k < 8; ++k) c = (c & 1u) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}
constexpr std::array<std::uint32_t, 256> kCrcTable = MakeCrcTable();
#endif

// The readers and writers of numbers check no bounds; callers make sure of the size first. Low
// byte first whatever the host's order: 10 00 (hex) reads as 16.
std::uint16_t ReadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(bytes[offset] | (bytes[offset + 1] << 8));
}
std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(bytes[offset]) |
         static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}
void WriteU16(std::vector<std::uint8_t>& out, std::size_t offset, std::uint16_t value) {
  out[offset] = static_cast<std::uint8_t>(value & 0xFFu);
  out[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}
void WriteU32(std::vector<std::uint8_t>& out, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Any failure to open counts as kAbsent, a refused permission included, so the search moves on to
// the next place.
enum class OpenResult { kOpened, kAbsent };

// Opens a regular file for reading; directories, FIFOs and the like count as
// absent. O_NONBLOCK keeps a FIFO from holding the open until a writer comes.
OpenResult OpenRegularFile(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return OpenResult::kAbsent;
  struct stat info {};
  // Asked of the open descriptor, not of the path, so the file checked is the very one that is
  // read.
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    fd = -1;
    return OpenResult::kAbsent;
  }
  // The flag was wanted for the open alone; the reads that follow are ordinary blocking ones.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  return OpenResult::kOpened;
}

// Reads at most one byte more than a valid file holds, so an oversized file
// is recognised without reading it whole.
DriverLoad ReadDriverFile(int fd, DriverData& data) {
  std::array<std::uint8_t, kDriverFileSize + 1> buffer{};
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    // An interrupted read is repeated. Any other error ends the loop like the end of the file, and
    // if fewer bytes than a whole file came, the parser's size check turns that into kInvalid.
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  ::close(fd);
  const std::optional<DriverData> parsed =
      ParseDriverFile(std::span<const std::uint8_t>(buffer.data(), filled));
  if (!parsed) return DriverLoad::kInvalid;
  // Assigned only after a full parse, so on kInvalid the caller's data keeps its old contents.
  data = *parsed;
  return DriverLoad::kLoaded;
}

}  // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes) {
#if defined(__EMSCRIPTEN__)
  // Starting from all ones and inverting at the end is what makes the result equal to zlib's; no
  // bytes at all give 0 in both branches.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const std::uint8_t byte : bytes) crc = kCrcTable[(crc ^ byte) & 0xFFu] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
#else
  // zlib's CRC-32, the same checksum several bytes a step: a byte at a time
  // it was a fifth of starting the graphics. zlib comes with the PNG library.
  uLong crc = crc32(0L, Z_NULL, 0);
  while (!bytes.empty()) {
    // zlib takes the length as a uInt, which can be narrower than size_t, so long input goes in
    // parts of at most 1 GiB, each continuing from the last value.
    const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
    crc = crc32(crc, bytes.data(), static_cast<uInt>(part));
    bytes = bytes.subspan(part);
  }
  return static_cast<std::uint32_t>(crc);
#endif
}

std::vector<std::uint8_t> EncodeDriverFile(const DriverData& data) {
  std::vector<std::uint8_t> out(kDriverFileSize, 0);
  for (std::size_t i = 0; i < kMagic.size(); ++i) out[i] = kMagic[i];
  WriteU16(out, kVersionOffset, kDriverFormatVersion);
  WriteU16(out, kHeaderSizeOffset, static_cast<std::uint16_t>(kHeaderSize));
  out[kColourCountOffset] = kPaletteSize;
  out[kGlyphWidthOffset] = kGlyphSize;
  out[kGlyphHeightOffset] = kGlyphSize;
  out[kReservedOffset] = 0;
  for (std::size_t c = 0; c < data.palette.size(); ++c) {
    out[kPaletteOffset + 3 * c] = data.palette[c].r;
    out[kPaletteOffset + 3 * c + 1] = data.palette[c].g;
    out[kPaletteOffset + 3 * c + 2] = data.palette[c].b;
  }
  // Glyphs lie in character code order, one byte a row: 'A' (65) starts at 64 + 65 * 8 = 584.
  for (std::size_t code = 0; code < data.font.glyphs.size(); ++code) {
    for (std::size_t row = 0; row < kGlyphSize; ++row) {
      out[kFontOffset + code * kGlyphSize + row] = data.font.glyphs[code][row];
    }
  }
  // Must come last: the checksum covers every byte before it, header included, so a later change
  // to any of them would make the parser refuse the file.
  WriteU32(out, kChecksumOffset, Crc32(std::span<const std::uint8_t>(out.data(), kChecksumOffset)));
  return out;
}

std::optional<DriverData> ParseDriverFile(std::span<const std::uint8_t> bytes) {
  // The size first: every offset below is then known to lie inside.
  if (bytes.size() != kDriverFileSize) return std::nullopt;
  for (std::size_t i = 0; i < kMagic.size(); ++i) {
    if (bytes[i] != kMagic[i]) return std::nullopt;
  }
  if (ReadU16(bytes, kVersionOffset) != kDriverFormatVersion) return std::nullopt;
  if (ReadU16(bytes, kHeaderSizeOffset) != kHeaderSize) return std::nullopt;
  if (bytes[kColourCountOffset] != kPaletteSize) return std::nullopt;
  if (bytes[kGlyphWidthOffset] != kGlyphSize || bytes[kGlyphHeightOffset] != kGlyphSize) {
    return std::nullopt;
  }
  // The reserved byte has to be zero, so a file that gives it a meaning is refused rather than
  // misread.
  if (bytes[kReservedOffset] != 0) return std::nullopt;
  if (ReadU32(bytes, kChecksumOffset) != Crc32(bytes.first(kChecksumOffset))) return std::nullopt;

  DriverData data;
  for (std::size_t c = 0; c < data.palette.size(); ++c) {
    data.palette[c] = Rgb{bytes[kPaletteOffset + 3 * c], bytes[kPaletteOffset + 3 * c + 1],
                          bytes[kPaletteOffset + 3 * c + 2]};
  }
  for (std::size_t code = 0; code < data.font.glyphs.size(); ++code) {
    for (std::size_t row = 0; row < kGlyphSize; ++row) {
      data.font.glyphs[code][row] = bytes[kFontOffset + code * kGlyphSize + row];
    }
  }
  return data;
}

std::string JoinDriverPath(std::string_view directory, std::string_view file_name) {
  std::string path(directory);
#if defined(_WIN32)
  if (!path.empty() && path.back() != ':' && path.back() != '\\') path += '\\';
#else
  // An empty directory gets no separator, since "/EGAVGA.BGI" would name a file in the root
  // instead of the current directory.
  if (!path.empty() && path.back() != '/') path += '/';
#endif
  path += file_name;
  return path;
}

DriverLoad LoadDriverFile(std::string_view directory, DriverData& data) {
  int fd = -1;
  // Returning straight away, whatever the read gives, is what keeps a damaged file here from being
  // hidden by another in the current directory.
  if (OpenRegularFile(JoinDriverPath(directory, kDriverFileName), fd) == OpenResult::kOpened) {
    return ReadDriverFile(fd, data);
  }
  if (OpenRegularFile(std::string(kDriverFileName), fd) == OpenResult::kOpened) {
    return ReadDriverFile(fd, data);
  }
  return DriverLoad::kNotFound;
}

}  // namespace platform
