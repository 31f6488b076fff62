// The program's prompts as a UTF-8 terminal shows them, for the tests that
// read its transcripts.
#pragma once

#include <string>

namespace app::test_texts {

inline const std::string kPromptWavelength = "Podaj d\u0142ugo\u015b\u0107 fali (50-200):";
inline const std::string kPromptDistance = "Podaj odleg\u0142o\u015b\u0107 do ekranu (20-100):";

}  // namespace app::test_texts
