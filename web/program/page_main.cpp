// The simulator in a web page: the program's own run, from the prompts to
// "k", and what the page's extras ask of the simulator: a barrier file as the
// 400 cell keys that type it, where the run is, and a description of its
// screen in words. The named barriers reach the page in its facts
// (web/make_page_facts.cpp).
#include <emscripten.h>

#include <cstdint>
#include <new>
#include <string>
#include <string_view>
#include <variant>

#include "app/run.h"
#include "barriers/barrier_text.h"
#include "barriers/cell_keys.h"
#include "field/intensity_levels.h"
#include "page_phase.h"
#include "platform/graphics/display.h"
#include "platform/stop/stop.h"
#include "platform/web/page_display.h"
#include "platform/web/page_session.h"

#if !defined(DIFFRACTION_DRIVER_PATH) || !defined(DIFFRACTION_DRIVER_FILE_NAME)
#error \
    "DIFFRACTION_DRIVER_PATH and DIFFRACTION_DRIVER_FILE_NAME name where the page puts the driver file"
#endif

namespace {

using barriers::CellKeys;

using page::PagePhase;

// The program's run, phase by phase as ever; it only notes which phase it
// is in.
class PageRun final : public app::Run {
 public:
  using app::Run::Run;
  PagePhase phase() const { return phase_; }

 protected:
  void StartGraphics() override {
    app::Run::StartGraphics();
    phase_ = PagePhase::kBarrier;
  }
  void ComputeField() override {
    phase_ = PagePhase::kComputing;
    app::Run::ComputeField();
  }
  void WaitForEnd() override {
    phase_ = PagePhase::kWaitingForEnd;
    app::Run::WaitForEnd();
  }

 private:
  PagePhase phase_ = PagePhase::kPrompts;
};

// Program-wide and zeroed, as every variable of the run.
PageRun& TheRun() {
  static PageRun run{DIFFRACTION_DRIVER_PATH};
  return run;
}

constexpr int kSize = state::kApertureSize;

// The cells the editor has decided: it waits for the key of cell (a, b).
int CellsDecided(const state::ProgramState& state) {
  if (state.ApertureColumn < 1) return 0;
  return barriers::CellKeyIndex(state.ApertureColumn, state.ApertureRow);
}

// "3–5, 16–18": the runs of indices from 1 to 20 where `holds` is true.
template <typename Holds>
std::string Runs(Holds holds) {
  std::string text;
  int count = 0;
  for (int first = 1; first <= kSize; ++first) {
    if (!holds(first)) continue;
    int last = first;
    while (last < kSize && holds(last + 1)) ++last;
    if (count++ > 0) text += ", ";
    text += std::to_string(first);
    if (last > first) text += "\u2013" + std::to_string(last);
    first = last;
  }
  return text;
}

// The barrier's cells as decided so far, in words.
std::string DescribeBarrier(const state::ProgramState& state, int decided) {
  const auto open = [&](int a, int b) {
    return barriers::CellKeyIndex(a, b) < decided && state.ApertureMask(a, b) == 1;
  };
  const auto column_open = [&](int a) {
    for (int b = 1; b <= kSize; ++b) {
      if (open(a, b)) return true;
    }
    return false;
  };
  const auto row_open = [&](int b) {
    for (int a = 1; a <= kSize; ++a) {
      if (open(a, b)) return true;
    }
    return false;
  };
  int open_cells = 0;
  for (int a = 1; a <= kSize; ++a) {
    for (int b = 1; b <= kSize; ++b) open_cells += open(a, b) ? 1 : 0;
  }
  std::string text = "The barrier of 20 by 20 cells, " + std::to_string(decided) +
                     " of 400 decided: " + std::to_string(open_cells) + " open";
  if (open_cells > 0) {
    text += " (in columns " + Runs(column_open) + "; rows " + Runs(row_open) + ")";
  }
  return text + ".";
}

// The picture's largest level and where it is, as the picture shows it.
std::string DescribePicture(const state::ProgramState& state) {
  int largest = -1;
  int where_column = 0;
  int where_row = 0;
  int points = 0;
  try {
    for (int i = 1; i <= state::kScreenSize; ++i) {
      for (int j = 1; j <= state::kScreenSize; ++j) {
        const int level = field::IntensityLevelOf(state.ScreenField(i, j), state.OpenCellCount);
        if (level > largest) {
          largest = level;
          where_column = i;
          where_row = j;
          points = 0;
        }
        points += level == largest ? 1 : 0;
      }
    }
  } catch (const platform::RunError&) {
    return "";
  }
  std::string text =
      " The picture of the field on the screen, 100 by 100 points: its largest level is " +
      std::to_string(largest) + " % of the largest possible, at column " +
      std::to_string(where_column) + ", row " + std::to_string(where_row);
  if (points > 1) text += " and " + std::to_string(points - 1) + " more points";
  return text + ".";
}

std::string DescribeScreen() {
  const PageRun& run = TheRun();
  const state::ProgramState& state = run.state();
  switch (run.phase()) {
    case PagePhase::kPrompts:
      return "";
    case PagePhase::kBarrier:
      return DescribeBarrier(state, CellsDecided(state));
    case PagePhase::kComputing:
      return DescribeBarrier(state, kSize * kSize);
    case PagePhase::kWaitingForEnd:
      return DescribeBarrier(state, kSize * kSize) + DescribePicture(state);
  }
  return "";
}

// An answer for the page, made into `result`; where there is no memory for
// it, a refusal in the form of any other ("!" and why).
const char* Answer(std::string& result, auto make) {
  try {
    result = make();
  } catch (const std::bad_alloc&) {
    static constexpr char kNoMemory[] = "!the page has no memory left for this";
    return kNoMemory;
  }
  return result.c_str();
}

}  // namespace

extern "C" {

// The name of the driver file the page fetches and puts at DriverPath.
EMSCRIPTEN_KEEPALIVE const char* diffraction_driver_file_name() {
  return DIFFRACTION_DRIVER_FILE_NAME;
}

// A barrier file's 400 cell keys, or "!" and what is wrong with it, in the
// batch renderer's words. The result lasts until the next call.
EMSCRIPTEN_KEEPALIVE const char* diffraction_barrier_keys(const char* file_name, const char* text) {
  static std::string result;
  return Answer(result, [&] {
    const auto parsed = barriers::ParseBarrierText(text);
    if (const auto* error = std::get_if<barriers::BarrierTextError>(&parsed)) {
      return "!" + barriers::DescribeError(file_name, *error);
    }
    return CellKeys(std::get<state::ApertureGrid>(parsed));
  });
}

// Where the run is: 0 at the prompts, 1 while the editor takes the barrier's
// cells, 2 while the field and the picture are computed, 3 while it waits
// for "k".
EMSCRIPTEN_KEEPALIVE int diffraction_run_phase() {
  return static_cast<int>(TheRun().phase());
}

// How many of the barrier's 400 cells the editor has decided (while it takes
// them; 400 afterwards, 0 before).
EMSCRIPTEN_KEEPALIVE int diffraction_cells_decided() {
  switch (TheRun().phase()) {
    case PagePhase::kPrompts:
      return 0;
    case PagePhase::kBarrier:
      return CellsDecided(TheRun().state());
    default:
      return kSize * kSize;
  }
}

// The screen in words: the barrier's open cells so far and, once the
// picture is drawn, its largest level and where. Empty before the graphics.
EMSCRIPTEN_KEEPALIVE const char* diffraction_describe_screen() {
  static std::string result;
  return Answer(result, DescribeScreen);
}

}  // extern "C"

namespace {

// The run as the program runs it, in the page's surroundings.
int RunInPage() {
  // Taken before the first phase, given back on every way out.
  platform::PageSession guard;
  platform::UsePageDisplay();
  const int status = app::ExecuteToExitStatus(TheRun());
  platform::KeepPictureShown();
  return status;
}

}  // namespace

int main() {
  const int status = RunInPage();
  platform::ReportRunEnded(status);
  return status;
}
