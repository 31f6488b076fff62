// The program's fixed texts, in code page 852.
#pragma once

#include <string_view>

namespace app::text {

// "Podaj długość fali (50-200):"
inline constexpr std::string_view kPromptWavelength = "Podaj d\x88ugo\x98\x86 fali (50-200):";
// "Podaj odległość do ekranu (20-100):"
inline constexpr std::string_view kPromptScreenDistance =
    "Podaj odleg\x88o\x98\x86 do ekranu (20-100):";
// "(spacja - przerwa)(inny klawisz - przesłona)"
inline constexpr std::string_view kLegend = "(spacja - przerwa)(inny klawisz - przes\x88ona)";
inline constexpr std::string_view kApertureCaption = "wyglad przeslony";
inline constexpr std::string_view kScreenCaption = "wyglad ekranu";
inline constexpr std::string_view kEndLabel = "klawisz k - koniec";

}  // namespace app::text
