// The figures: drawing alone (a figure with a profile, a sheet of 36 panels,
// as PNG and SVG), the intensity model, and whole runs of diffraction-render
// as a user starts them, process start and file writing included.
#include "tools/figure/figure.h"

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "field/field_models.h"

// POSIX leaves this declaration to the program; posix_spawn needs it to pass on this process's
// environment.
extern char** environ;

namespace tools::figure {
namespace {

// Two slits of 2 by 12 cells, and a field of rings to draw.
state::ApertureGrid Slits() {
  state::ApertureGrid barrier;
  for (int b = 5; b <= 16; ++b) {
    // Four columns of 12 rows make 48 open cells, the count Run states as a literal; change both
    // together.
    barrier(7, b) = barrier(8, b) = barrier(13, b) = barrier(14, b) = 1;
  }
  return barrier;
}

// The field is computed here, before any timed loop, so the drawing benchmarks do not include the
// cost of the model.
figure::RunMap Run(double wavelength) {
  figure::RunMap run{
      "double-slit", "λ " + figure::ShortNumber(wavelength), Slits(), 48, wavelength, 25, {}};
  run.field = ::field::IntensityField(run.aperture, wavelength, 25);
  return run;
}

void BM_DrawFigureWithProfile(benchmark::State& bench) {
  figure::Figure drawn;
  drawn.format = static_cast<figure::Format>(bench.range(0));
  drawn.wavelength = "3";
  drawn.distance = "25";
  drawn.profile = figure::Profile{figure::Profile::Line::kRow, 30};
  drawn.runs.push_back(Run(3));
  for (auto _ : bench) benchmark::DoNotOptimize(figure::DrawFigure(drawn));
}
BENCHMARK(BM_DrawFigureWithProfile)
    ->Arg(static_cast<int>(figure::Format::kPng))
    ->Arg(static_cast<int>(figure::Format::kSvg))
    ->Unit(benchmark::kMillisecond);

void BM_DrawSheetOf36(benchmark::State& bench) {
  figure::Figure drawn;
  drawn.kind = figure::Kind::kSweep;
  drawn.format = static_cast<figure::Format>(bench.range(0));
  drawn.distance = "25";
  drawn.sweep = "λ from 2 to 9 by 0.2";
  // The last panel is 2 + 0.2 * 35 = 9, so the 36 runs agree with the sweep text above.
  for (int k = 0; k < 36; ++k) drawn.runs.push_back(Run(2 + 0.2 * k));
  for (auto _ : bench) benchmark::DoNotOptimize(figure::DrawFigure(drawn));
}
BENCHMARK(BM_DrawSheetOf36)
    ->Arg(static_cast<int>(figure::Format::kPng))
    ->Arg(static_cast<int>(figure::Format::kSvg))
    ->Unit(benchmark::kMillisecond);

void BM_IntensityModel(benchmark::State& bench) {
  state::ApertureGrid open;
  for (auto& cell : open) cell = 1;
  for (auto _ : bench) benchmark::DoNotOptimize(::field::IntensityField(open, 3, 25));
}
BENCHMARK(BM_IntensityModel)->Unit(benchmark::kMillisecond);

// One run of the renderer to its end; false when it failed.
bool RunRenderer(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string program = DIFFRACTION_RENDER_PROGRAM;
  argv.push_back(program.data());
  // argv needs writable char pointers, so the arguments are copied. The copies are complete before
  // a pointer is taken, since a growing vector could move its strings, and they must live until
  // posix_spawn returns.
  std::vector<std::string> copies = arguments;
  for (std::string& argument : copies) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn returns an error number directly; on failure there is no child to wait for.
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
    return false;
  }
  int status = 0;
  // Waiting keeps the whole run inside the timed pass and reaps the child, so that finished
  // processes do not pile up over the iterations.
  waitpid(pid, &status, 0);
  // The exit code has a meaning only after a normal exit, so that is tested first; a child ended
  // by a signal counts as failed.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The process id keeps two benchmark programs running at once from writing to the same file.
std::string Scratch(const char* name) {
  return (std::filesystem::temp_directory_path() /
          ("diffraction-bench-" + std::to_string(getpid()) + "-" + name))
      .string();
}

void BM_ProcessFigureWithProfile(benchmark::State& bench) {
  const std::string file = Scratch("profile.png");
  for (auto _ : bench) {
    if (!RunRenderer({"--wavelength", "3", "--distance", "25", "--preset", "double-slit",
                      "--figure", file, "--profile", "row=30"})) {
      // Breaking out, not returning, still reaches the removal below, which accepts a file that
      // was never written.
      bench.SkipWithError("the renderer failed");
      break;
    }
  }
  std::filesystem::remove(file);
}
// The work happens in a child process, whose CPU time the default timer does not count, so wall
// time is measured.
BENCHMARK(BM_ProcessFigureWithProfile)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ProcessSweepOf36(benchmark::State& bench) {
  const std::string file = Scratch("sweep.png");
  for (auto _ : bench) {
    // Argument 0 picks the double slit and 1 the open barrier; the sweep has the same 36
    // wavelengths as the sheet above.
    if (!RunRenderer({"--distance", "25", "--preset", bench.range(0) == 0 ? "double-slit" : "open",
                      "--sweep", "wavelength=2:9:0.2", "--figure", file})) {
      bench.SkipWithError("the renderer failed");
      break;
    }
  }
  std::filesystem::remove(file);
}
// 48 and 400 open cells.
BENCHMARK(BM_ProcessSweepOf36)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace tools::figure
