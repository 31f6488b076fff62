// The texts of the program's start and end screen, in code page 852, for the
// platform's tests and benchmarks that draw that screen. They sit below the
// program and cannot use its texts (app/texts.h): this is their one copy,
// held equal to the program's by the program's tests.
#pragma once

#include <string_view>

namespace test_support::start_screen {

// "(spacja - przerwa)(inny klawisz - przesłona)" at (10, 10).
inline constexpr std::string_view kLegend = "(spacja - przerwa)(inny klawisz - przes\x88ona)";
// At (120, 70).
inline constexpr std::string_view kApertureCaption = "wyglad przeslony";
// At (350, 30).
inline constexpr std::string_view kScreenCaption = "wyglad ekranu";
// At (20, 350).
inline constexpr std::string_view kEndLabel = "klawisz k - koniec";

}  // namespace test_support::start_screen
