// The renderer's inputs from outside: barrier files and command lines, the
// figure's options among them. Any bytes are either refused with a message or
// read back to what they say.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "barriers/barrier_text.h"
#include "tools/render/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // A barrier that reads must write back to a text that reads the same.
  const auto barrier = barriers::ParseBarrierText(text);
  if (const auto* grid = std::get_if<state::ApertureGrid>(&barrier)) {
    const auto again = barriers::ParseBarrierText(barriers::FormatBarrierText(*grid));
    const auto* regrid = std::get_if<state::ApertureGrid>(&again);
    if (regrid == nullptr || !(*regrid == *grid)) std::abort();
  } else {
    const auto& error = std::get<barriers::BarrierTextError>(barrier);
    if (error.line < 1 || error.column < 0 || error.column > 21 || error.reason.empty()) {
      std::abort();
    }
  }

  // The same bytes as arguments split at NUL.
  std::vector<std::string_view> arguments;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= size; ++k) {
    if (k == size || data[k] == 0) {
      arguments.push_back(text.substr(start, k - start));
      start = k + 1;
    }
  }
  const auto parsed = tools::render::ParseCommandLine(arguments);
  if (const auto* options = std::get_if<tools::render::Options>(&parsed)) {
    if (options->scale < 1 || options->scale > tools::render::kLargestScale) std::abort();
    const tools::render::FigureOptions& figure = options->figure;
    if (options->action == tools::render::Action::kRender &&
        ((options->wavelength.empty() && !tools::render::SweepReplacesWavelength(figure)) ||
         (options->distance.empty() && !tools::render::SweepReplacesDistance(figure)) ||
         (!tools::render::SweepReplacesBarrier(figure) &&
          options->aperture_file.empty() == options->preset.empty()))) {
      std::abort();
    }
    // The figure's options come only with a figure, and within their ranges.
    if (figure.file.empty() && (figure.look.profile || figure.sweep || !figure.compare.empty())) {
      std::abort();
    }
    const tools::figure::Look& look = figure.look;
    if (look.width < tools::figure::kNarrowestFigure || look.width > tools::figure::kWidestFigure) {
      std::abort();
    }
    if (look.profile && (look.profile->index < 1 || look.profile->index > 100)) std::abort();
    if (!(look.font_scale >= tools::figure::kSmallestFontScale &&
          look.font_scale <= tools::figure::kLargestFontScale)) {
      std::abort();
    }
    // A picture is named for its kind or goes to standard output, which
    // carries at most one of the outputs.
    const std::string& png = options->png_file;
    if (!png.empty() && png != "-") {
      std::string ending = png.size() > 4 ? png.substr(png.size() - 4) : "";
      for (char& c : ending) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      if (ending != ".png") std::abort();
    }
    if (int{png == "-"} + int{options->field_file == "-"} + int{figure.file == "-"} > 1) {
      std::abort();
    }
    if (options->action == tools::render::Action::kKeys &&
        (options->aperture_file.empty() == options->preset.empty() ||
         !options->wavelength.empty() || !options->distance.empty())) {
      std::abort();
    }
    if (figure.sweep) {
      const std::size_t panels = figure.sweep->values.size();
      const bool presets = figure.sweep->over == tools::figure::SweepOver::kPresets;
      if (panels > static_cast<std::size_t>(tools::figure::kLargestSweep) ||
          (panels == 0) != presets)
        std::abort();
      if (!figure.compare.empty() || figure.look.profile) std::abort();
    }
  } else if (std::get<tools::render::UsageError>(parsed).message.empty()) {
    std::abort();
  }
  return 0;
}
