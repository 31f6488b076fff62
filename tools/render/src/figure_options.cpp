/*
 * Reads the text after --profile and --sweep into values for a figure, and answers which run
 * setting a sweep supplies itself. Both readers return nothing on success and a complete message
 * on failure, and hand their result back through the second argument. The number readers beneath
 * them take the whole text or refuse it, so trailing characters are an error. A numeric sweep ends
 * as a list of number texts, while presets only sets the choice and adds nothing to that list.
 */
#include "tools/render/figure_options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "state/program_state.h"

namespace tools::render {

namespace {

// Both bounds are allowed. from_chars skips no blanks, takes no plus sign and reports overflow, so
// "1.5", " 3" and "+3" are all refused.
std::optional<int> WholeNumber(std::string_view text, int lowest, int highest) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < lowest || value > highest) return std::nullopt;
  return value;
}

// A plain finite decimal number, all of the text.
std::optional<double> Number(std::string_view text) {
  // strtod would skip leading blanks, so a first byte of 32 (the space) or below is refused here.
  if (text.empty() || static_cast<unsigned char>(text.front()) <= 32) return std::nullopt;
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // "1e999" is read to its end but gives infinity, which isfinite turns away.
  if (end != copy.c_str() + copy.size() || !std::isfinite(value)) return std::nullopt;
  // strtod also reads hexadecimal and "inf"; the prompt does not.
  if (copy.find_first_of("xXnN") != std::string::npos) return std::nullopt;
  return value;
}

std::string NumberText(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

}  // namespace

std::optional<std::string> ReadProfile(std::string_view text, figure::Profile& profile) {
  const std::string complaint = "--profile must be row=J or column=I with J or I from 1 to " +
                                std::to_string(state::kScreenSize) + ", not '" + std::string(text) +
                                "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return complaint;
  const std::string_view line = text.substr(0, equals);
  if (line != "row" && line != "column") return complaint;
  const std::optional<int> index = WholeNumber(text.substr(equals + 1), 1, state::kScreenSize);
  if (!index) return complaint;
  // The profile is touched only after each check has passed, so a complaint leaves it as it was.
  profile.line = line == "row" ? figure::Profile::Line::kRow : figure::Profile::Line::kColumn;
  profile.index = *index;
  return std::nullopt;
}

std::optional<std::string> ReadSweep(std::string_view text, FigureSweep& sweep) {
  // Starts afresh, so that values from an earlier reading are not kept in front of the new ones.
  sweep = {};
  if (text == "presets") {
    sweep.over = figure::SweepOver::kPresets;
    return std::nullopt;
  }
  const std::string complaint =
      "--sweep must be wavelength=A:B:STEP, distance=A:B:STEP, phase=A:B:STEP or presets, not '" +
      std::string(text) + "'";
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos) return complaint;
  const std::string_view over = text.substr(0, equals);
  if (over == "wavelength") {
    sweep.over = figure::SweepOver::kWavelength;
  } else if (over == "distance") {
    sweep.over = figure::SweepOver::kDistance;
  } else if (over == "phase") {
    sweep.over = figure::SweepOver::kPhase;
  } else {
    return complaint;
  }
  std::string_view range = text.substr(equals + 1);
  std::optional<double> parts[3];
  for (int k = 0; k < 3; ++k) {
    const std::size_t colon = range.find(':');
    // The first two parts need a colon after them and the third must have none: "1:8" fails at k =
    // 1, "1:8:1:2" at k = 2.
    if ((colon == std::string_view::npos) != (k == 2)) return complaint;
    parts[k] = Number(range.substr(0, colon));
    if (!parts[k]) return complaint;
    if (k < 2) range.remove_prefix(colon + 1);
  }
  sweep.first = *parts[0];
  sweep.last = *parts[1];
  sweep.step = *parts[2];
  if (!(sweep.step > 0)) return "--sweep needs a STEP above 0, not '" + std::string(text) + "'";
  if (sweep.last < sweep.first) {
    return "--sweep needs B at least A, not '" + std::string(text) + "'";
  }
  // The squared sum repeats after half a period: a sheet short of it shows
  // each picture once.
  if (sweep.over == figure::SweepOver::kPhase &&
      (sweep.first < 0 || !(sweep.last < figure::kPhaseRepeat))) {
    return "--sweep phase=A:B:STEP is in periods, from 0 to below 0.5 (the squared sum repeats "
           "after half a period), not '" +
           std::string(text) + "'";
  }
  // A little slack, so that 2:7:0.5 ends at 7 despite the rounding of 0.5 steps.
  const double steps = std::floor((sweep.last - sweep.first) / sweep.step + 1e-9);
  // Checked before the loop casts steps to int: 1:1e300:1e-300 divides to infinity, and 1:8.5:0.2
  // gives 37 steps, hence 38 panels.
  if (steps + 1 > figure::kLargestSweep) {
    const std::string count = steps + 1 > 1e9 ? "more than a billion" : NumberText(steps + 1);
    return "--sweep gives " + count + " panels, at most " + std::to_string(figure::kLargestSweep) +
           " fit a sheet";
  }
  for (int k = 0; k <= static_cast<int>(steps); ++k) {
    // Multiplying from the first value keeps rounding errors from adding up, and ten digits hide
    // the rest: 0.1 + 2 * 0.1 becomes "0.3".
    sweep.values.push_back(NumberText(sweep.first + k * sweep.step));
  }
  return std::nullopt;
}

bool SweepReplacesWavelength(const FigureOptions& figure) {
  return figure.sweep && figure.sweep->over == figure::SweepOver::kWavelength;
}

bool SweepReplacesDistance(const FigureOptions& figure) {
  return figure.sweep && figure.sweep->over == figure::SweepOver::kDistance;
}

bool SweepReplacesBarrier(const FigureOptions& figure) {
  return figure.sweep && figure.sweep->over == figure::SweepOver::kPresets;
}

}  // namespace tools::render
