// Writes the figures' colour maps as a script for the page: for each map its
// 256 colours as red, green and blue bytes, exactly the colours the figures
// draw with. Run at build time: make_colour_tables OUTPUT.js
#include <cstdio>
#include <string>

#include "tools/figure/colours.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_colour_tables OUTPUT.js\n");
    return 2;
  }
  static constexpr struct {
    const char* name;
    tools::figure::Colormap map;
  } kMaps[] = {{"grey", tools::figure::Colormap::kGrey},
               {"viridis", tools::figure::Colormap::kViridis},
               {"inferno", tools::figure::Colormap::kInferno},
               {"magma", tools::figure::Colormap::kMagma},
               {"cividis", tools::figure::Colormap::kCividis}};
  std::string text =
      "// Written at build time from the figures' colour maps: 256 colours each,\n"
      "// red, green and blue bytes. Do not edit.\n"
      "'use strict';\n"
      "const kExploreColourMaps = {\n";
  for (const auto& [name, map] : kMaps) {
    text += std::string("  ") + name + ": new Uint8Array([";
    for (int index = 0; index < tools::figure::kColourSteps; ++index) {
      const tools::figure::Rgb8 colour = tools::figure::ColourAtIndex(map, index);
      text += (index == 0 ? "" : ",") + std::to_string(colour.red) + "," +
              std::to_string(colour.green) + "," + std::to_string(colour.blue);
    }
    text += "]),\n";
  }
  text += "};\n";
  std::FILE* file = std::fopen(argv[1], "wb");
  if (file == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
