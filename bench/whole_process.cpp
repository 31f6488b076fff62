// Whole programs as the user starts them, each run a fresh process: the
// batch renderer (its help, the open preset at wavelength 100 and distance
// 50, the same with a PNG or a figure) beside the plain double loop built as a program
// of its own, so that start-up and linking count as much as the sum.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support/files.h"

extern char** environ;

namespace {

// Runs the program with the arguments, its output into a file of the
// benchmark's own; false when it did not end with the status expected.
bool RunProcess(const std::vector<std::string>& arguments, const std::string& output,
                int expected_status) {
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t child = 0;
  const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return false;
  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == expected_status;
}

// BENCH_RENDER_PROGRAM names another build's diffraction-render, to measure
// it beside this build's yardstick.
std::string RenderProgram() {
  const char* other = std::getenv("BENCH_RENDER_PROGRAM");
  return other != nullptr && *other != '\0' ? other : DIFFRACTION_RENDER_PROGRAM;
}

void Measure(benchmark::State& state, std::vector<std::string> arguments, int expected_status = 0) {
  test_support::TempDirectory scratch;
  for (std::string& argument : arguments) {
    if (argument == "@png") argument = (scratch.path() / "open.png").string();
    if (argument == "@svg") argument = (scratch.path() / "open.svg").string();
  }
  // Each run's output goes to a new file: a file emptied and written again
  // is flushed by the file system when the program closes it (ext4 does,
  // some hundred microseconds), a cost of reusing the file, not of the run.
  std::size_t run = 0;
  for (auto _ : state) {
    const std::string output = (scratch.path() / ("stdout-" + std::to_string(run++))).string();
    if (!RunProcess(arguments, output, expected_status)) {
      state.SkipWithError("the program failed");
      return;
    }
  }
}

void BM_RenderHelp(benchmark::State& state) {
  Measure(state, {RenderProgram(), "--help"});
}
BENCHMARK(BM_RenderHelp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderOpenPreset(benchmark::State& state) {
  Measure(state, {RenderProgram(), "--preset", "open", "--wavelength", "100", "--distance", "50"});
}
BENCHMARK(BM_RenderOpenPreset)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderOpenPresetPng(benchmark::State& state) {
  Measure(state, {RenderProgram(), "--preset", "open", "--wavelength", "100", "--distance", "50",
                  "--png", "@png"});
}
BENCHMARK(BM_RenderOpenPresetPng)->Unit(benchmark::kMillisecond)->UseRealTime();

// A figure: the plain renderer hands the run to the figures' build, which
// loads cairo's libraries.
void BM_RenderOpenPresetFigure(benchmark::State& state) {
  Measure(state, {RenderProgram(), "--preset", "open", "--wavelength", "100", "--distance", "50",
                  "--figure", "@svg"});
}
BENCHMARK(BM_RenderOpenPresetFigure)->Unit(benchmark::kMillisecond)->UseRealTime();

// A stop: no open cell divides by zero in the picture (status 200).
void BM_RenderClosedPreset(benchmark::State& state) {
  Measure(state, {RenderProgram(), "--preset", "closed", "--wavelength", "100", "--distance", "50"},
          200);
}
BENCHMARK(BM_RenderClosedPreset)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainDoubleLoopProgram(benchmark::State& state) {
  Measure(state, {DIFFRACTION_PLAIN_LOOP_PROGRAM});
}
BENCHMARK(BM_PlainDoubleLoopProgram)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
