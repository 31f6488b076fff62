// The platform's tests draw the program's start screen from a copy of its
// texts (they sit below the program): the copy must be the program's.
#include "test_support/start_screen.h"

#include <gtest/gtest.h>

#include "app/texts.h"

namespace {

TEST(StartScreenTexts, ThePlatformTestsDrawTheProgramsTexts) {
  EXPECT_EQ(test_support::start_screen::kLegend, app::text::kLegend);
  EXPECT_EQ(test_support::start_screen::kApertureCaption, app::text::kApertureCaption);
  EXPECT_EQ(test_support::start_screen::kScreenCaption, app::text::kScreenCaption);
  EXPECT_EQ(test_support::start_screen::kEndLabel, app::text::kEndLabel);
}

}  // namespace
