// Writes what the page's scripts know of the program as two JavaScript
// modules, so that no fact is typed twice in two languages:
//   page-facts.js      sizes, the run's phases, the cell keys and their
//                      order, the prompts' line limits, the key queue's
//                      room, the models, colour maps and contrasts by name,
//                      and the named barriers with their suggested numbers;
//   explore-colours.js the figures' colour maps, 256 colours each as red,
//                      green and blue bytes, exactly as the figures draw.
// Run at build time: make_page_facts FACTS.js COLOURS.js
#include <cstdio>
#include <string>
#include <string_view>

#include "barriers/cell_keys.h"
#include "barriers/presets.h"
#include "diffraction/version.h"
#include "field/field_models.h"
#include "field/intensity_levels.h"
#include "field/wave_geometry.h"
#include "platform/console/key_source.h"
#include "platform/console/line_editor.h"
#include "platform/graphics/graphics.h"
#include "program/page_phase.h"
#include "state/program_state.h"
#include "tools/figure/colours.h"
#include "tools/figure/options.h"

namespace {

// A JavaScript string literal of `text` (UTF-8 passes as it is).
std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'' || c == '\\') {
      quoted += '\\';
      quoted += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\x%02x", static_cast<unsigned char>(c));
      quoted += escape;
    } else {
      quoted += c;
    }
  }
  return quoted + "'";
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

template <typename Names>
std::string NameList(const Names& names) {
  std::string list = "[";
  for (const auto& entry : names) list += (list.size() > 1 ? ", " : "") + Quoted(entry.name);
  return list + "]";
}

std::string Constant(std::string_view name, const std::string& value, std::string_view why) {
  const std::string comment = why.empty() ? "" : "// " + std::string(why) + "\n";
  return comment + "export const " + std::string(name) + " = " + value + ";\n";
}

std::string FactsModule() {
  std::string text =
      "// Written at build time from the program's own constants (web/make_page_facts.cpp).\n"
      "// Do not edit.\n";
  text += Constant("kVersion", Quoted(diffraction::kVersion),
                   "The project's version, as the programs' --version prints it.");
  text += Constant("kBarrierSize", std::to_string(state::kApertureSize),
                   "Cells along each side of the barrier.");
  text += Constant("kCellCount", std::to_string(state::kApertureSize * state::kApertureSize),
                   "The barrier's cells, one key each.");
  text += Constant("kScreenPoints", std::to_string(state::kScreenSize),
                   "Points along each side of the observation screen.");
  text += Constant("kOpticalAxisPoint", Number(field::kOpticalAxisPoint),
                   "Where the optical axis meets the screen, in points along either side.");
  text += Constant("kPictureSize", std::to_string(field::kPatternSide),
                   "The program's picture of the screen, in pixels along each side.");
  text += Constant("kScreenWidth", std::to_string(platform::kScreenWidth),
                   "The program's screen, in pixels.");
  text += Constant("kScreenHeight", std::to_string(platform::kVgaHighHeight), "");
  std::string phases = "[";
  for (const std::string_view name : page::kPagePhaseNames) {
    phases += (phases.size() > 1 ? ", " : "") + Quoted(name);
  }
  text +=
      Constant("kRunPhases", phases + "]", "The run's phases as the page's module numbers them.");
  text += Constant("kOpenCellKey", Quoted(std::string(1, barriers::kOpenCellKey)),
                   "The key that leaves a cell open; any other closes it.");
  text += Constant("kOpaqueCellKey", Quoted(std::string(1, barriers::kOpaqueCellKey)), "");
  text += Constant(
      "kCellOrder",
      "{ column: " + std::to_string(barriers::CellKeyIndex(2, 1) - barriers::CellKeyIndex(1, 1)) +
          ", row: " + std::to_string(barriers::CellKeyIndex(1, 2) - barriers::CellKeyIndex(1, 1)) +
          " }",
      "How far apart in the keys two cells are, one column or one row apart.");
  text += Constant("kLongestLine", std::to_string(platform::LineReader::kMaxTyped),
                   "The characters a prompt's line takes; the rest are not taken.");
  text += Constant("kLongestNumber", std::to_string(platform::LineReader::kMaxToken),
                   "The characters a prompt reads as one number; the rest is the next.");
  text += Constant("kKeyQueueRoom", std::to_string(platform::kKeyQueueCapacity),
                   "The keys the run's queue holds.");
  text += Constant("kModels",
                   "[" + Quoted(field::ModelName(field::FieldModel::kInstant)) + ", " +
                       Quoted(field::ModelName(field::FieldModel::kIntensity)) + "]",
                   "The field's models by name, the instant one first.");
  text += Constant("kColourMapNames", NameList(tools::figure::kColormapNames),
                   "The figures' colour maps and contrasts by name.");
  text += Constant("kContrastNames", NameList(tools::figure::kContrastNames), "");
  std::string presets = "[\n";
  for (const barriers::Preset& preset : barriers::Presets()) {
    presets += "  { name: " + Quoted(preset.name) + ", description: " + Quoted(preset.description) +
               ",\n    wavelength: " + Quoted(preset.suggested_wavelength) +
               ", distance: " + Quoted(preset.suggested_distance) +
               ",\n    keys: " + Quoted(barriers::CellKeys(preset.barrier)) + " },\n";
  }
  text += Constant("kPresets", presets + "]",
                   "The named barriers: each one's 400 cell keys and the numbers, as typed, "
                   "where its own pattern shows.");
  return text;
}

std::string ColoursModule() {
  std::string text =
      "// Written at build time from the figures' colour maps (web/make_page_facts.cpp):\n"
      "// 256 colours each, red, green and blue bytes. Do not edit.\n"
      "export const kColourMaps = {\n";
  for (const auto& [name, map] : tools::figure::kColormapNames) {
    text += "  " + std::string(name) + ": new Uint8Array([";
    for (int index = 0; index < tools::figure::kColourSteps; ++index) {
      const tools::figure::Rgb8 colour = tools::figure::ColourAtIndex(map, index);
      text += (index == 0 ? "" : ",") + std::to_string(colour.red) + "," +
              std::to_string(colour.green) + "," + std::to_string(colour.blue);
    }
    text += "]),\n";
  }
  return text + "};\n";
}

bool Write(const char* path, const std::string& text) {
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  if (std::fclose(file) != 0 || !written) {
    std::perror(path);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_page_facts FACTS.js COLOURS.js\n");
    return 2;
  }
  return Write(argv[1], FactsModule()) && Write(argv[2], ColoursModule()) ? 0 : 1;
}
