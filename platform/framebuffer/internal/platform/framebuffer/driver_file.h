// The graphics driver file EGAVGA.BGI: the palette and the screen font as
// pure data, in the fixed little-endian layout of platform/framebuffer/driver/FORMAT.md.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/framebuffer/framebuffer.h"

namespace platform {

inline constexpr std::string_view kDriverFileName = "EGAVGA.BGI";
inline constexpr std::uint16_t kDriverFormatVersion = 1;
inline constexpr std::size_t kDriverFileSize = 2116;

struct DriverData {
  Palette palette{};
  Font font{};
  friend bool operator==(const DriverData&, const DriverData&) = default;
};

// CRC-32 (IEEE 802.3, reflected, as zlib computes it).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

// The file's bytes for the given contents.
std::vector<std::uint8_t> EncodeDriverFile(const DriverData& data);
// The contents of a valid file; nothing for any other sequence of bytes.
// Reads no byte beyond bytes.size() and never more than kDriverFileSize.
std::optional<DriverData> ParseDriverFile(std::span<const std::uint8_t> bytes);

// Where the driver file is looked for first: the directory and the file name
// joined with the host's separator ('/'; on Windows a backslash, added unless
// the directory is empty or ends in ':' or '\'). An empty directory gives the
// bare name.
std::string JoinDriverPath(std::string_view directory, std::string_view file_name);

enum class DriverLoad { kLoaded, kNotFound, kInvalid };

// Opens the driver file in directory, failing that in the current directory.
// The first regular file that opens is the one read: when it is not valid the
// result is kInvalid even if the other place holds a valid one.
DriverLoad LoadDriverFile(std::string_view directory, DriverData& data);

}  // namespace platform
