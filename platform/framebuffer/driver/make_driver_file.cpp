// Writes the graphics driver file EGAVGA.BGI from the font source and the
// palette below. Run by the build: make_driver_file FONT_SOURCE OUTPUT.
#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/framebuffer/driver_file.h"

namespace {

// The standard 16-colour palette, colour 0 first.
constexpr platform::Palette kDefaultPalette = {{
    {0x00, 0x00, 0x00},  // 0 black
    {0x00, 0x00, 0xAA},  // 1 blue
    {0x00, 0xAA, 0x00},  // 2 green
    {0x00, 0xAA, 0xAA},  // 3 cyan
    {0xAA, 0x00, 0x00},  // 4 red
    {0xAA, 0x00, 0xAA},  // 5 magenta
    {0xAA, 0x55, 0x00},  // 6 brown
    {0xAA, 0xAA, 0xAA},  // 7 light grey
    {0x55, 0x55, 0x55},  // 8 dark grey
    {0x55, 0x55, 0xFF},  // 9 light blue
    {0x55, 0xFF, 0x55},  // 10 light green
    {0x55, 0xFF, 0xFF},  // 11 light cyan
    {0xFF, 0x55, 0x55},  // 12 light red
    {0xFF, 0x55, 0xFF},  // 13 light magenta
    {0xFF, 0xFF, 0x55},  // 14 yellow
    {0xFF, 0xFF, 0xFF},  // 15 white
}};

struct FontSource {
  platform::Font font;
  std::array<bool, 256> defined{};
  std::optional<platform::Glyph> replacement;
};

bool Fail(const std::string& file, int line, const std::string& message) {
  std::cerr << file << ":" << line << ": " << message << "\n";
  return false;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Strict: every glyph has a header and exactly 8 rows of 8 cells, no code
// twice, nothing else but comments and blank lines between glyphs.
bool ReadFontSource(const std::string& file, FontSource& source) {
  std::ifstream in(file);
  if (!in) return Fail(file, 0, "cannot open");
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (line.empty() || line[0] == '#') continue;
    if (line.rfind("== ", 0) != 0 || line.size() < 5 || (line.size() > 5 && line[5] != ' ')) {
      return Fail(file, number, "expected a glyph header \"== XX name\"");
    }
    const bool is_replacement = line.compare(3, 2, "??") == 0;
    const int high = HexDigit(line[3]);
    const int low = HexDigit(line[4]);
    if (!is_replacement && (high < 0 || low < 0)) return Fail(file, number, "bad code");
    const int code = high * 16 + low;
    if (is_replacement ? source.replacement.has_value()
                       : source.defined[static_cast<std::size_t>(code)]) {
      return Fail(file, number, "glyph defined twice");
    }
    platform::Glyph glyph{};
    for (int row = 0; row < platform::kGlyphSize; ++row) {
      if (!std::getline(in, line)) return Fail(file, number, "glyph ends early");
      ++number;
      if (line.size() != platform::kGlyphSize) return Fail(file, number, "a row has 8 cells");
      unsigned bits = 0;
      for (int column = 0; column < platform::kGlyphSize; ++column) {
        const char cell = line[static_cast<std::size_t>(column)];
        if (cell != '#' && cell != '.') return Fail(file, number, "cells are '#' or '.'");
        if (cell == '#') bits |= 0x80u >> column;
      }
      glyph[static_cast<std::size_t>(row)] = static_cast<std::uint8_t>(bits);
    }
    if (is_replacement) {
      source.replacement = glyph;
    } else {
      source.font.glyphs[static_cast<std::size_t>(code)] = glyph;
      source.defined[static_cast<std::size_t>(code)] = true;
    }
  }
  if (!source.replacement) return Fail(file, number, "no replacement glyph \"== ??\"");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: make_driver_file FONT_SOURCE OUTPUT\n";
    return 2;
  }
  FontSource source;
  if (!ReadFontSource(argv[1], source)) return 1;
  platform::DriverData data;
  data.palette = kDefaultPalette;
  data.font = source.font;
  for (std::size_t code = 0; code < 256; ++code) {
    if (!source.defined[code]) data.font.glyphs[code] = *source.replacement;
  }
  const std::vector<std::uint8_t> bytes = platform::EncodeDriverFile(data);
  // Written beside the target and renamed, so a failed run leaves no half file.
  const std::string output = argv[2];
  const std::string partial = output + ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    if (!out) {
      std::cerr << partial << ": cannot write\n";
      return 1;
    }
  }
  if (std::rename(partial.c_str(), output.c_str()) != 0) {
    std::cerr << output << ": cannot rename\n";
    return 1;
  }
  return 0;
}
