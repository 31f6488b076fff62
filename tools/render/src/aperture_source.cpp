/*
 * Turns the command line's text into values for a run: an aperture grid from a preset or a barrier
 * file, and the two numbers. Both ways of naming an aperture end in the two-string LoadAperture,
 * which gives back either a grid with its name or a message ready to show. File text goes through
 * ReadAll, then the barrier parser, and its name through ApertureName, which repairs bytes that
 * are not UTF-8. Failures are returned as values, so the caller decides how to report them.
 */
#include "tools/render/aperture_source.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "barriers/barrier_text.h"
#include "barriers/presets.h"
#include "state/step_address.h"

namespace tools::render {

namespace {

// Any barrier text is far shorter; a longer input cannot be one.
constexpr std::size_t kLongestBarrierText = 4096;

std::string Reason() {
  return std::strerror(errno);
}

// Reads at most `limit` + 1 bytes, so a caller can tell an input that is too long.
std::optional<std::string> ReadAll(std::FILE* file, std::size_t limit) {
  std::string text;
  char buffer[1024];
  // A text of exactly `limit` bytes still passes this test, so one more read finds out whether
  // anything follows.
  while (text.size() <= limit) {
    const std::size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    // A short read means end of input or an error; ferror below tells them apart.
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) return std::nullopt;
  return text;
}

}  // namespace

// A non-empty preset_name decides alone: when it is unknown the result is a message, and file_name
// is not tried.
LoadedAperture LoadAperture(const std::string& preset_name, const std::string& file_name) {
  if (!preset_name.empty()) {
    if (const barriers::Preset* preset = barriers::FindPreset(preset_name)) {
      return NamedAperture{preset->barrier, preset_name, ""};
    }
    return "no preset named '" + preset_name + "' (see --list-presets)";
  }
  const bool from_stdin = file_name == "-";
  const std::string shown_name = from_stdin ? "<standard input>" : file_name;
  std::FILE* file = from_stdin ? stdin : std::fopen(file_name.c_str(), "rb");
  if (file == nullptr) return "cannot read " + shown_name + ": " + Reason();
  std::optional<std::string> text = ReadAll(file, kLongestBarrierText);
  // Taken before fclose, which may change errno.
  const std::string read_reason = text ? "" : Reason();
  if (!from_stdin) std::fclose(file);
  if (!text) return "cannot read " + shown_name + ": " + read_reason;

  auto parsed = barriers::ParseBarrierText(*text);
  if (auto* error = std::get_if<barriers::BarrierTextError>(&parsed))
    return barriers::DescribeError(shown_name, *error);
  // Checked after parsing, so a parse error is reported first; a cut-off text that still parses is
  // refused here.
  if (text->size() > kLongestBarrierText) {
    return barriers::DescribeError(shown_name, {state::kApertureSize + 1, 0, "more than 20 lines"});
  }
  return NamedAperture{std::get<state::ApertureGrid>(parsed), ApertureName("", file_name),
                       file_name};
}

LoadedAperture LoadAperture(const Options& options) {
  return LoadAperture(options.preset, options.aperture_file);
}

// A preset wins over a file of the same name.
LoadedAperture LoadComparedAperture(const std::string& preset_or_file) {
  const bool preset = barriers::FindPreset(preset_or_file) != nullptr;
  return LoadAperture(preset ? preset_or_file : "", preset ? "" : preset_or_file);
}

// With both numbers invalid, the error carries the wavelength's step, as that one is read first.
std::variant<Numbers, platform::RunError> ReadNumbers(const Options& options) {
  const std::optional<platform::Real6> wavelength = platform::ParseTypedReal(options.wavelength);
  if (!wavelength) {
    return platform::RunError(platform::RunErrorCode::kInvalidNumber, state::step::kReadWavelength);
  }
  const std::optional<platform::Real6> distance = platform::ParseTypedReal(options.distance);
  if (!distance) {
    return platform::RunError(platform::RunErrorCode::kInvalidNumber,
                              state::step::kReadScreenDistance);
  }
  return Numbers{*wavelength, *distance};
}

// Copies well-formed sequences unchanged and puts U+FFFD for each byte that starts none. For
// example, E2 82 41 gives two U+FFFD and then "A": E2 lacks its third byte, and 82 cannot lead.
std::string ShownAsUtf8(std::string_view bytes) {
  static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
  std::string shown;
  std::size_t k = 0;
  while (k < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[k]);
    // The length a lead byte announces, and the range its first follower
    // must lie in: that rules out overlong forms, surrogates and values
    // beyond U+10FFFF.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      // ED A0 80 would be U+D800, the first surrogate.
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    }
    // A length of 0 marks a byte that cannot lead; the bounds test keeps the loop from reading
    // past the end.
    bool valid = length > 0 && k + length <= bytes.size();
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto follower = static_cast<unsigned char>(bytes[k + i]);
      valid = i == 1 ? follower >= low && follower <= high : follower >= 0x80 && follower <= 0xBF;
    }
    if (valid) {
      shown.append(bytes.substr(k, length));
      k += length;
    } else {
      shown.append(kReplacement);
      // Steps one byte only, so a good character right after a broken lead is kept.
      ++k;
    }
  }
  return shown;
}

// A path is cut after its last slash: "a/b.txt" gives "b.txt".
std::string ApertureName(const std::string& preset_name, const std::string& file_name) {
  if (!preset_name.empty()) return preset_name;
  if (file_name == "-") return "standard input";
  const std::size_t slash = file_name.find_last_of('/');
  // A file's name is bytes; a figure's text is UTF-8.
  return ShownAsUtf8(slash == std::string::npos ? std::string_view(file_name)
                                                : std::string_view(file_name).substr(slash + 1));
}

}  // namespace tools::render
