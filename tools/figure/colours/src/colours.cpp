#include "tools/figure/colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "colormap_tables.h"

namespace tools::figure {

namespace {

std::uint8_t Byte(double unit) {
  return static_cast<std::uint8_t>(std::lround(std::clamp(unit, 0.0, 1.0) * 255.0));
}

// ColorBrewer's RdBu with 11 classes (Cynthia A. Brewer, Pennsylvania State
// University; Apache License 2.0), from blue to red: negative differences cold.
constexpr std::array<Rgb8, 11> kDiverging = {{{5, 48, 97},
                                              {33, 102, 172},
                                              {67, 147, 195},
                                              {146, 197, 222},
                                              {209, 229, 240},
                                              {247, 247, 247},
                                              {253, 219, 199},
                                              {244, 165, 130},
                                              {214, 96, 77},
                                              {178, 24, 43},
                                              {103, 0, 31}}};

// A round step for about `count` ticks over `span` (finite, above 0): 1, 2
// or 5 times a power of ten.
double NiceStep(double span, int count) {
  const double rough = span / count;
  if (!(rough > 0) || !std::isfinite(rough)) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= rough) return factor * power;
  }
  return 10.0 * power;
}

// Whether a range is too narrow for its own size to be more than rounding:
// such a map is shown flat rather than its rounding stretched over the bar.
bool IsFlat(double bottom, double top) {
  return !(top - bottom > std::max(std::abs(bottom), std::abs(top)) * 1e-9);
}

// The multiples of `step` from `bottom` to `top` (a hair outside either
// end still counts). None where the range is too narrow for its own size to
// be counted in steps: a map uniform but for rounding, whose steps would lie
// below the doubles' resolution (adding one to a count of 1e17 steps changes
// nothing) and whose labels would all read alike.
std::vector<double> StepsBetween(double bottom, double top, double step) {
  constexpr int kMostTicks = 64;
  if (IsFlat(bottom, top) || !(step > 0)) return {};
  const double slack = step * 1e-3;
  const double first = std::ceil((bottom - slack) / step);
  const double last = std::floor((top + slack) / step);
  if (!(last - first < kMostTicks)) return {};
  std::vector<double> values;
  for (int n = 0; first + n <= last; ++n) values.push_back((first + n) * step + 0.0);  // no "-0"
  return values;
}

// A double's decimal exponent lies within about ±330, so the digits are
// those of a small number.
std::string Superscript(int exponent) {
  static constexpr const char* kDigits[] = {"⁰", "¹", "²", "³", "⁴", "⁵", "⁶", "⁷", "⁸", "⁹"};
  std::string text = exponent < 0 ? "⁻" : "";
  const std::string digits = std::to_string(std::abs(static_cast<long long>(exponent)));
  for (const char digit : digits) text += kDigits[digit - '0'];
  return text;
}

}  // namespace

int ColourIndex(double t) {
  if (!(t > 0)) return 0;  // also NaN
  if (t >= 1) return kColourSteps - 1;
  return static_cast<int>(std::lround(t * (kColourSteps - 1)));
}

Rgb8 ColourAtIndex(Colormap map, int index) {
  index = std::clamp(index, 0, kColourSteps - 1);
  const tables::Table* table = nullptr;
  switch (map) {
    case Colormap::kGrey: {
      const auto level = static_cast<std::uint8_t>(index);
      return {level, level, level};
    }
    case Colormap::kViridis:
      table = &tables::kViridis;
      break;
    case Colormap::kInferno:
      table = &tables::kInferno;
      break;
    case Colormap::kMagma:
      table = &tables::kMagma;
      break;
    case Colormap::kCividis:
      table = &tables::kCividis;
      break;
  }
  const auto& entry = (*table)[static_cast<std::size_t>(index)];
  return {Byte(entry[0]), Byte(entry[1]), Byte(entry[2])};
}

Rgb8 ColourOf(Colormap map, double t) {
  return ColourAtIndex(map, ColourIndex(t));
}

Rgb8 DivergingColourOf(double d) {
  if (!(d == d)) d = 0;
  const double place = (std::clamp(d, -1.0, 1.0) + 1) / 2 * (kDiverging.size() - 1);
  const auto below = static_cast<std::size_t>(std::min(std::floor(place), 9.0));
  const double part = place - static_cast<double>(below);
  const Rgb8 a = kDiverging[below];
  const Rgb8 b = kDiverging[below + 1];
  auto mix = [&](std::uint8_t x, std::uint8_t y) {
    return static_cast<std::uint8_t>(std::lround(x + (y - x) * part));
  };
  return {mix(a.red, b.red), mix(a.green, b.green), mix(a.blue, b.blue)};
}

double PercentOfMost(double field, int open_cells) {
  if (open_cells <= 0) return 0;
  return 100 * field / (static_cast<double>(open_cells) * open_cells);
}

double ColourScale::Position(double field, int open_cells) const {
  const double percent = PercentOfMost(field, open_cells);
  switch (contrast) {
    case Contrast::kShare:
      return std::clamp(percent / 100, 0.0, 1.0);
    case Contrast::kAuto:
      if (IsFlat(low, high)) return 0;
      return std::clamp((percent - low) / (high - low), 0.0, 1.0);
    case Contrast::kSqrt: {
      const double bottom = std::sqrt(std::max(low, 0.0));
      const double top = std::sqrt(std::max(high, 0.0));
      if (IsFlat(bottom, top)) return 0;
      return std::clamp((std::sqrt(std::max(percent, 0.0)) - bottom) / (top - bottom), 0.0, 1.0);
    }
    case Contrast::kLog: {
      if (!(high > 0)) return 0;
      const double floor = kLogFloor * high;
      return std::clamp(std::log10(std::max(percent, floor) / floor) / -std::log10(kLogFloor), 0.0,
                        1.0);
    }
  }
  return 0;
}

double ColourScale::Shown(double field, int open_cells) const {
  const double percent = PercentOfMost(field, open_cells);
  switch (contrast) {
    case Contrast::kShare:
    case Contrast::kAuto:
      return percent;
    case Contrast::kSqrt:
      return std::sqrt(std::max(percent, 0.0));
    case Contrast::kLog:
      if (!(high > 0)) return 0;
      return std::log10(std::max(percent, kLogFloor * high));
  }
  return 0;
}

std::vector<ColourScale::Tick> ColourScale::Ticks() const {
  std::vector<Tick> ticks;
  switch (contrast) {
    case Contrast::kShare:
      for (int percent = 0; percent <= 100; percent += 20) {
        ticks.push_back({percent / 100.0, std::to_string(percent)});
      }
      break;
    case Contrast::kAuto: {
      // A tick a hair outside the range (0 below a smallest value of 1e-9) still counts.
      const std::vector<double> values = StepsBetween(low, high, NiceStep(high - low, 5));
      if (values.empty()) {
        ticks.push_back({0, ShortNumber(low)});
        break;
      }
      for (const double value : values) {
        ticks.push_back({std::clamp((value - low) / (high - low), 0.0, 1.0), ShortNumber(value)});
      }
      break;
    }
    case Contrast::kSqrt: {
      const double bottom = std::sqrt(std::max(low, 0.0));
      const double top = std::sqrt(std::max(high, 0.0));
      // Round values of the field at the places of their roots: the
      // squares of round roots.
      const std::vector<double> roots = StepsBetween(bottom, top, NiceStep(top - bottom, 5));
      if (roots.empty()) {
        ticks.push_back({0, ShortNumber(low)});
        break;
      }
      for (const double root : roots) {
        ticks.push_back({std::clamp((root - bottom) / (top - bottom), 0.0, 1.0),
                         ShortNumber(root * root + 0.0)});
      }
      break;
    }
    case Contrast::kLog: {
      if (!(high > 0)) {
        ticks.push_back({0, "0"});
        break;
      }
      const double floor = std::log10(kLogFloor * high);
      const double top = std::log10(high);
      for (int power = static_cast<int>(std::ceil(floor - 1e-9)); power <= top + 1e-9; ++power) {
        ticks.push_back({(power - floor) / (top - floor), "10" + Superscript(power)});
      }
      break;
    }
  }
  return ticks;
}

std::string ColourScale::DifferenceCaption(const std::string& quantity) const {
  switch (contrast) {
    case Contrast::kShare:
    case Contrast::kAuto:
      return "A − B, " + quantity + ", points of % of n²";
    case Contrast::kSqrt:
      return "√A − √B, √ of " + quantity + " in % of n²";
    case Contrast::kLog:
      return "log A − log B, decades of " + quantity;
  }
  return quantity;
}

std::vector<ColourScale::Tick> SymmetricTicks(double largest) {
  if (!(largest > 0) || !std::isfinite(largest)) return {{0.5, "0"}};
  const double step = NiceStep(largest, 3);
  std::vector<ColourScale::Tick> ticks;
  const int most = static_cast<int>(std::floor(largest / step * (1 + 1e-9)));
  for (int k = -most; k <= most; ++k) {
    const double value = k * step + 0.0;  // no "-0"
    ticks.push_back({0.5 + value / (2 * largest), ShortNumber(value)});
  }
  return ticks;
}

std::string ColourScale::Caption(const std::string& quantity) const {
  switch (contrast) {
    case Contrast::kShare:
    case Contrast::kAuto:
      return quantity + ", % of n²";
    case Contrast::kSqrt:
      return quantity + ", % of n², square-root scale";
    case Contrast::kLog:
      return quantity + ", % of n², log scale";
  }
  return quantity;
}

ColourScale ScaleOf(Contrast contrast, std::span<const std::vector<double>* const> fields,
                    std::span<const int> open_cells) {
  ColourScale scale{contrast, 0, 0};
  bool first = true;
  for (std::size_t k = 0; k < fields.size(); ++k) {
    const int cells = k < open_cells.size() ? open_cells[k] : 0;
    for (const double field : *fields[k]) {
      const double value = PercentOfMost(field, cells);
      if (first) {
        scale.low = scale.high = value;
        first = false;
      }
      scale.low = std::min(scale.low, value);
      scale.high = std::max(scale.high, value);
    }
  }
  return scale;
}

std::string ShortNumber(double value) {
  if (std::isnan(value)) return "–";
  if (std::isinf(value)) return value > 0 ? "∞" : "−∞";
  char text[32];
  const double magnitude = std::abs(value);
  if (magnitude != 0 && (magnitude >= 1e5 || magnitude < 1e-3)) {
    int exponent = static_cast<int>(std::floor(std::log10(magnitude)));
    // 9.996e4 shows as 1.00·10⁵, not 10·10⁴; a subnormal's power of ten is
    // inexact, so such a value is scaled up first.
    const double mantissa = exponent < -290 ? value * 1e300 / std::pow(10.0, exponent + 300)
                                            : value / std::pow(10.0, exponent);
    std::snprintf(text, sizeof text, "%.3g", mantissa);
    if (std::abs(std::strtod(text, nullptr)) >= 10) {
      ++exponent;
      std::snprintf(text, sizeof text, "%.3g", mantissa / 10);
    }
    return std::string(text) + "·10" + Superscript(exponent);
  }
  std::snprintf(text, sizeof text, "%.4g", value);
  return text;
}

}  // namespace tools::figure

namespace tools::figure {

std::string ThreeDigits(double value) {
  if (std::isnan(value)) return "–";
  if (std::isinf(value)) return value > 0 ? "∞" : "−∞";
  char text[32];
  // '#' keeps the trailing zeros: 0.480, 20.0.
  std::snprintf(text, sizeof text, "%#.3g", value);
  std::string digits = text;
  const std::size_t e = digits.find('e');
  if (e == std::string::npos) {
    if (digits.back() == '.') digits.pop_back();
    return digits;
  }
  std::string mantissa = digits.substr(0, e);
  if (mantissa.back() == '.') mantissa.pop_back();
  return mantissa + "·10" + Superscript(std::atoi(digits.c_str() + e + 1));
}

}  // namespace tools::figure
