// The figures' words, read back from their PDF by pdftotext as a reader
// would meet them: big enough to read at print size, never on top of each
// other, every symbol defined, and each note only where it is true.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "test_support/child_process.h"
#include "test_support/files.h"

namespace tools::figure {
namespace {

namespace fs = std::filesystem;

// Every check here takes one route: RenderedWords runs the renderer as a child process to write a
// PDF, has pdftotext list that PDF's words with their boxes, and returns them as a Page. Layout
// tests work on the boxes and on the upright flag that MarkRotated sets; wording tests search the
// words joined into one string, so a phrase must come out of pdftotext with its words in sequence.
// Each test names pdftotext as a needed program before its first render, because RenderedWords
// uses the program's path without a check of its own.
const std::string kProgram = DIFFRACTION_RENDER_PROGRAM;

// A word's box as pdftotext gives it: in points from the page's top left corner with y growing
// downwards, so y0 is the top edge and y1 the bottom.
struct Word {
  double x0, y0, x1, y1;
  std::string text;
  // Stays true while the words are being read, since the reader fills only the five members above;
  // MarkRotated clears it once the whole page is known.
  bool upright = true;
  double Width() const { return x1 - x0; }
  double Height() const { return y1 - y0; }
};

struct Page {
  double width = 0;
  double height = 0;
  std::vector<Word> words;
  // The single space after each word lets a phrase run across line ends and separate labels: three
  // tick labels in a row are found as "0 30 60".
  std::string Text() const {
    std::string text;
    for (const Word& word : words) text += word.text + " ";
    return text;
  }
  bool Has(const std::string& phrase) const { return Text().find(phrase) != std::string::npos; }
  int Count(const std::string& phrase) const {
    int count = 0;
    const std::string text = Text();
    for (auto at = text.find(phrase); at != std::string::npos; at = text.find(phrase, at + 1)) {
      ++count;
    }
    return count;
  }
};

// The word list is HTML, where a character such as an apostrophe may stand as an entity. Phrases
// like "the open cells' centre" can match only after it is turned back.
std::string Unescaped(std::string text) {
  for (const auto& [entity, character] :
       {std::pair{"&amp;", "&"}, std::pair{"&lt;", "<"}, std::pair{"&gt;", ">"},
        std::pair{"&quot;", "\""}, std::pair{"&apos;", "'"}}) {
    for (auto at = text.find(entity); at != std::string::npos; at = text.find(entity, at)) {
      text.replace(at, std::string(entity).size(), character);
    }
  }
  return text;
}

// Text set from bottom to top comes out as words one above the other with
// the same left and right edges, or as one word taller than wide.
void MarkRotated(std::vector<Word>& words) {
  for (Word& word : words) {
    // A box 12 high and 6 wide counts as rotated, as 12 is more than 9; one 12 high and 10 wide
    // does not, as 12 is below 15.
    if (word.Height() > 1.5 * word.Width()) word.upright = false;
    for (const Word& other : words) {
      // Without this skip each word would match itself, with equal edges and a negative gap, and
      // the whole page would count as rotated.
      if (&other == &word) continue;
      const bool same_column =
          std::abs(other.x0 - word.x0) < 0.01 && std::abs(other.x1 - word.x1) < 0.01;
      // Only the difference taken in the right order can be positive, so the larger one is the
      // space between the boxes whichever is on top. For boxes from 10 to 20 and from 25 to 35 it
      // is max(5, -25) = 5, near enough to be one line of rotated text. Overlapping boxes give a
      // negative gap and pass too.
      const double gap = std::max(other.y0 - word.y1, word.y0 - other.y1);
      if (same_column && gap < 8) word.upright = false;
    }
  }
}

// Renders the figure as PDF with these options and reads its words.
Page RenderedWords(const std::vector<std::string>& options, const std::string& input = "") {
  const test_support::TempDirectory scratch;
  const fs::path pdf = scratch.path() / "figure.pdf";
  std::vector<std::string> arguments = options;
  arguments.insert(arguments.end(), {"--figure", pdf.string()});
  const auto run = test_support::RunToEnd(kProgram, arguments, input);
  // An EXPECT, since googletest's ASSERT macros cannot be used in a function that returns a value.
  // A failed run is recorded and the reading still goes on.
  EXPECT_EQ(run.exit_status, 0) << run.errors;
  test_support::ChildOptions pdftotext;
  pdftotext.program = *test_support::FindProgram("pdftotext");
  pdftotext.arguments = {"-bbox", pdf.string(), (scratch.path() / "words.html").string()};
  EXPECT_EQ(test_support::RunChild(pdftotext).exit_status, 0);
  const std::string html = test_support::ReadFile(scratch.path() / "words.html");
  Page page;
  std::smatch size;
  // Takes the size from the first page element. With no match the width and height stay 0.
  if (std::regex_search(html, size,
                        std::regex(R"re(<page width="([\d.]+)" height="([\d.]+)")re"))) {
    page.width = std::stod(size[1]);
    page.height = std::stod(size[2]);
  }
  // Kept in a named variable because the iterator holds a pointer to the expression, which must
  // outlive the loop. The text group stops at the next tag, so it relies on "<" being escaped
  // inside a word.
  const std::regex word(
      R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
  for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator();
       ++it) {
    page.words.push_back({std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]),
                          std::stod((*it)[4]), Unescaped((*it)[5])});
  }
  // Has to wait for the full list, since a word is judged against all the others.
  MarkRotated(page.words);
  return page;
}

const std::vector<std::string> kSetUp = {"--wavelength", "3", "--distance", "25"};

// Puts the shared wavelength and distance first. Cases that sweep the distance write out their own
// options instead, without a fixed --distance.
std::vector<std::string> With(std::vector<std::string> more) {
  std::vector<std::string> arguments = kSetUp;
  arguments.insert(arguments.end(), more.begin(), more.end());
  return arguments;
}

struct ReadableCase {
  std::string name;
  // An option that is exactly "@long" stands for a barrier file's path, which is unknown until the
  // test has made its scratch directory.
  std::vector<std::string> options;
  bool slide = false;  // 16:9, its smallest text held to its height
};

// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw contents.
void PrintTo(const ReadableCase& c, std::ostream* out) {
  *out << c.name;
}

class Readable : public ::testing::TestWithParam<ReadableCase> {};

// At its default size every upright word's box is at least 1.6 % of the
// page's width: 7-point text or more on a figure printed 7 inches wide.
// Nothing overlaps and nothing leaves the page, long file names included.
TEST_P(Readable, AtPrintSizeWithNothingOnTopOfAnything) {
  TEST_SUPPORT_NEED_PROGRAMS({"pdftotext"});
  const test_support::TempDirectory scratch;
  const std::string long_name =
      (scratch.path() / "a-barrier-file-with-a-name-far-longer-than-any-caption-has-room-for.txt")
          .string();
  std::string slits;
  for (int row = 1; row <= 20; ++row) {
    for (int column = 1; column <= 20; ++column) {
      // Puts '.' in columns 7 and 14 of rows 5 to 16, 24 characters out of 400: two vertical slits
      // one cell wide and 12 high, 7 columns apart.
      slits += row >= 5 && row <= 16 && (column == 7 || column == 14) ? '.' : '#';
    }
    slits += '\n';
  }
  test_support::WriteFile(long_name, slits);
  std::vector<std::string> options = GetParam().options;
  // Replaces every matching element of the copied options, so a case may name the file as both the
  // aperture and the barrier compared with it.
  std::replace(options.begin(), options.end(), std::string("@long"), long_name);
  const Page page = RenderedWords(options);
  // Stops the test here, as the loops below would pass on a page with no words.
  ASSERT_GT(page.words.size(), 50U);
  int upright = 0;
  for (const Word& word : page.words) {
    EXPECT_GE(word.x0, 0) << word.text;
    EXPECT_LE(word.x1, page.width) << word.text;
    EXPECT_LE(word.y1, page.height) << word.text;
    // A rotated word's height is the length of its text, not the size of its letters, so it is
    // held to the page's edges but not to the smallest size.
    if (!word.upright) continue;
    ++upright;
    if (GetParam().slide) {
      EXPECT_GE(word.Height(), 0.025 * page.height)
          << "'" << word.text << "' is " << word.Height() << " high on a slide " << page.height
          << " high";
    } else {
      EXPECT_GE(word.Height(), 0.016 * page.width) << "'" << word.text << "' is " << word.Height()
                                                   << " high on a page " << page.width << " wide";
    }
  }
  if (GetParam().slide) {
    // 16/9 is about 1.778, and the tolerance leaves room for rounded page sizes: 1280 by 722 gives
    // 1.773 and passes, 1280 by 723 gives 1.770 and fails.
    EXPECT_NEAR(page.width / page.height, 16.0 / 9.0, 0.005);
  }
  // Makes sure that the size check above met enough words and did not skip most of them as
  // rotated.
  EXPECT_GT(upright, 50);
  for (std::size_t a = 0; a < page.words.size(); ++a) {
    for (std::size_t b = a + 1; b < page.words.size(); ++b) {
      // Two boxes clash when they share more than 0.5 across and more than 1 down. If p ends at x
      // = 20, a q starting at 19.6 is let through, while one starting at 19 clashes if their
      // heights meet as well.
      const Word& p = page.words[a];
      const Word& q = page.words[b];
      // A hair of the font's box may touch the next line's.
      const bool overlap =
          p.x0 < q.x1 - 0.5 && q.x0 < p.x1 - 0.5 && p.y0 < q.y1 - 1 && q.y0 < p.y1 - 1;
      EXPECT_FALSE(overlap) << "'" << p.text << "' and '" << q.text << "' overlap";
    }
  }
}

// A slide case needs both "--layout slide" among its options and the flag set to true, or its text
// is held to the wrong limit. The names become part of the test names, so they must be unique and
// made of letters and digits. Sweeps include both ends: 5:40:1 is 36 distances, and
// 0:0.4375:0.0625 is 8 phases.
INSTANTIATE_TEST_SUITE_P(
    , Readable,
    ::testing::Values(
        ReadableCase{"Single", With({"--preset", "double-slit"})},
        ReadableCase{"Profile", With({"--aperture", "@long", "--profile", "row=30", "--far-field",
                                      "--model", "intensity"})},
        ReadableCase{"Compare", With({"--aperture", "@long", "--compare", "@long", "--profile",
                                      "column=20", "--contrast", "sqrt"})},
        ReadableCase{"PresetsSheet", With({"--sweep", "presets"})},
        ReadableCase{
            "SheetOf36",
            {"--wavelength", "3", "--preset", "double-slit", "--sweep", "distance=5:40:1"}},
        ReadableCase{"PhaseSheet",
                     With({"--preset", "double-slit", "--sweep", "phase=0:0.4375:0.0625"})},
        ReadableCase{"Slide", With({"--preset", "double-slit", "--layout", "slide"}), true},
        ReadableCase{"ProfileSlide",
                     With({"--aperture", "@long", "--profile", "row=30", "--far-field", "--model",
                           "intensity", "--layout", "slide"}),
                     true},
        ReadableCase{
            "CompareSlide",
            With({"--preset", "double-slit", "--compare", "single-slit", "--layout", "slide"}),
            true},
        ReadableCase{"SheetOf36Slide",
                     {"--wavelength", "3", "--preset", "double-slit", "--sweep", "distance=5:40:1",
                      "--layout", "slide"},
                     true}),
    [](const auto& param_info) { return param_info.param.name; });

// The larger text for slides is larger by the factor asked for.
TEST(FontScale, EnlargesTheText) {
  TEST_SUPPORT_NEED_PROGRAMS({"pdftotext"});
  const auto smallest = [](const Page& page) {
    // With no upright word this start value is returned. If both pages lack them the ratio below
    // is 1, which fails the check for 1.5.
    double least = 1e9;
    for (const Word& word : page.words) {
      if (word.upright) least = std::min(least, word.Height());
    }
    return least;
  };
  const Page normal = RenderedWords(With({"--preset", "double-slit", "--profile", "row=30"}));
  const Page large = RenderedWords(
      With({"--preset", "double-slit", "--profile", "row=30", "--font-scale", "1.5"}));
  EXPECT_NEAR(smallest(large) / smallest(normal), 1.5, 0.08);
  // The page has to grow along with its text.
  EXPECT_GT(large.width, normal.width);
}

// What a figure names it defines, and says where it is true alone.
TEST(Words, EverySymbolIsDefinedAndEachNoteTrue) {
  TEST_SUPPORT_NEED_PROGRAMS({"pdftotext"});
  const Page single = RenderedWords(With({"--preset", "double-slit", "--profile", "row=30"}));
  for (const std::string phrase :
       {"λ: the wavelength", "D: the distance", "n: the number of open cells", "N_F = a²/|λD|",
        "here below 0.1, from 0.1 to 10 and above 10", "x = i − 29.5, y = j − 29.5", "x (cells)",
        "y (cells, down)", "optical axis", "Instant: the square of the waves' sum at one moment",
        "% of n²", "grey-level thresholds"}) {
    EXPECT_TRUE(single.Has(phrase)) << phrase;
  }
  // Counted, not just found, so that a repeated note fails as well as an absent one.
  EXPECT_EQ(single.Count("turned by 180°"), 1);
  EXPECT_FALSE(single.Has("classic"));

  // The thresholds are the instant picture's: not on an intensity chart,
  // nor where the chart's scale shows none of them.
  const Page intensity = RenderedWords(
      With({"--preset", "double-slit", "--profile", "row=30", "--model", "intensity"}));
  EXPECT_TRUE(intensity.Has("twice the time average of the instant model")) << intensity.Text();
  EXPECT_TRUE(intensity.Has("no 1/r fall-off, no obliquity factor"));
  EXPECT_FALSE(intensity.Has("thresholds"));
  // Only the row differs from the first figure, where the thresholds are named, so their absence
  // here comes from this row's values.
  const Page faint = RenderedWords(With({"--preset", "double-slit", "--profile", "row=95"}));
  EXPECT_FALSE(faint.Has("thresholds"));

  const Page compared =
      RenderedWords(With({"--preset", "double-slit", "--compare", "single-slit", "--profile",
                          "row=30", "--far-field", "--model", "intensity", "--contrast", "share"}));
  EXPECT_TRUE(compared.Has("% of its own n²"));
  EXPECT_TRUE(compared.Has("far field"));
  EXPECT_TRUE(compared.Has("A − B: the difference"));
  EXPECT_EQ(compared.Count("turned by 180°"), 1);

  // A sheet: axes with their titles, and what N_F in each caption is.
  const Page sheet = RenderedWords(
      {"--wavelength", "3", "--distance", "25", "--sweep", "presets", "--contrast", "share"});
  // N_F 0.480 follows from the formula in the note: λD is 3 × 25 = 75, and a = 6 gives 36/75 =
  // 0.48.
  for (const std::string phrase : {"x (cells)", "y (cells, down)", "N_F = a²/|λD|", "0 30 60",
                                   "N_F 0.480", "turned by 180°"}) {
    EXPECT_TRUE(sheet.Has(phrase)) << phrase;
  }
  // Four phases, 0, 0.125, 0.25 and 0.375, spaced evenly over half a cycle. The squared cosine at
  // them is 1, 0.5, 0 and 0.5, whose mean is one half, so the note holds exactly for this sweep.
  const Page phase_sheet = RenderedWords({"--wavelength", "3", "--distance", "25", "--preset",
                                          "double-slit", "--sweep", "phase=0:0.375:0.125"});
  EXPECT_TRUE(phase_sheet.Has("average over those phases is half the intensity model"))
      << phase_sheet.Text();
  const Page phases = RenderedWords({"--wavelength", "3", "--distance", "25", "--preset",
                                     "double-slit", "--sweep", "phase=0:0.375:0.125"});
  for (const std::string phrase : {"Phase ωt/2π", "ωt/2π 0.25", "phase ωt/2π from 0 to 0.375"}) {
    EXPECT_TRUE(phases.Has(phrase)) << phrase << " in " << phases.Text();
  }
}

// What the runs' values add to the notes: the slits' readouts, the
// warnings where the model misleads (and none where it does not), the
// weights, and the far fields' and orders' legend on the profile.
TEST(Words, ReadoutsWarningsAndWeights) {
  TEST_SUPPORT_NEED_PROGRAMS({"pdftotext"});
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> present;
    // Matched as parts of the text: the bare word "Warning" rules out every warning, while a
    // longer phrase rules out one and leaves room for another that the case expects.
    std::vector<std::string> absent;
  };
  // The slit spacings can be worked out by hand with d = 6: 3 × 25 / 6 = 12.5 cells and 5 × 30 / 6
  // = 25 cells.
  const Case cases[] = {
      {"double slit, instant, lambda 3",
       {"--wavelength", "3", "--distance", "25", "--preset", "double-slit", "--profile", "row=30"},
       {"2 vertical slits, 2 cells wide and 12 high, d = 6 cells", "λD/d = 12.5 cells apart",
        "Warning: the instant model's wavefronts lie closer than two screen points",
        "d sin θ = mλ"},
       {"below 2 cells"}},
      {"double slit, intensity, lambda 5",
       {"--wavelength", "5", "--distance", "30", "--preset", "double-slit", "--model", "intensity",
        "--profile", "row=30", "--far-field", "--profile-axis", "sine"},
       {"λD/d = 25 cells apart", "far field: points", "far field: squares",
        "sin θ along x from the open cells' centre", "Weights, none"},
       {"Warning"}},
      {"every cell open at lambda 1",
       {"--wavelength", "1", "--distance", "5", "--preset", "open", "--model", "intensity"},
       {"Warning: λ 1 is below 2 cells", "grating lobes", "geometrical optics"},
       {"Slits:", "closer than two screen points"}},
      {"a square with Huygens weights",
       {"--wavelength", "5", "--distance", "30", "--preset", "square", "--weights", "huygens",
        "--model", "intensity"},
       {"Weights, huygens: each cell's wave times (D/r)(1 + D/r)/2",
        "the intensity model, Huygens"},
       {"Slits:", "Warning"}},
  };
  for (const Case& c : cases) {
    const Page page = RenderedWords(c.options);
    for (const std::string& phrase : c.present) {
      EXPECT_TRUE(page.Has(phrase)) << c.name << ": " << phrase << " in " << page.Text();
    }
    for (const std::string& phrase : c.absent) {
      EXPECT_FALSE(page.Has(phrase)) << c.name << ": " << phrase;
    }
  }
}

}  // namespace
}  // namespace tools::figure
