// The renderer's whole pipeline in process: a command line put together from
// fuzzed choices and values (the numbers at their edges, sweeps, every
// figure option, the outputs) and fuzzed barrier files, run to its end as
// the program runs it. Every run ends with one of the program's statuses;
// it writes only into a folder of its own; an output exists after a run
// exactly when the run succeeded, and no temporary file stays behind.
#include <dirent.h>
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <pthread.h>
#include <sanitizer/common_interface_defs.h>
#include <signal.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "barriers/presets.h"
#include "batch_run.h"
#include "tools/render/command_line.h"
#include "tools/render/outputs.h"

namespace {

// Numbers the prompts' reader takes or refuses, around every edge of the
// arithmetic: zero, the smallest and largest reals, what rounds to zero,
// what overflows a square, negatives, and text.
constexpr std::string_view kNumbers[] = {
    "0",     "-0",      "1",     "5",     "100",   "50",     "0.5",   "3",      "-5",
    "1e-39", "2.9e-39", "1e-38", "1e-20", "2e19",  "1.3e19", "1e38",  "1.7e38", "1e39",
    "abc",   "",        " 7 ",   "1,5",   "12abc", "0.0001", "99999", "-1e-39", "4e-20"};

// Sweeps at the same edges: through zero, of one panel at zero or at what
// rounds to it, downwards, of no step, at the largest reals, at the most
// panels and one beyond.
constexpr std::string_view kSweeps[] = {
    "0:100:10", "0:0:1",  "1e-39:1e-39:1", "2:7:0.5",          "100:50:-10",  "1:1:0", "-5:5:1",
    "0:35:1",   "0:36:1", "-1:1:1",        "1e38:1.7e38:1e37", "2e19:2e19:1", "5:5:1", "3:3:0.1"};

constexpr std::string_view kColormaps[] = {"grey", "viridis", "inferno", "magma", "cividis", "jet"};
constexpr std::string_view kContrasts[] = {"share", "auto", "sqrt", "log", "none"};
constexpr std::string_view kModels[] = {"classic",    "intensity",          "instant",
                                        "fraunhofer", "fraunhofer-squares", "other"};
constexpr std::string_view kWeights[] = {"none", "huygens", "cosine"};
constexpr std::string_view kProfileAxes[] = {"cells", "sine", "angle"};
constexpr std::string_view kFigureKinds[] = {".png", ".svg", ".pdf", ".txt"};

void RemoveFolder();

// The run's own folder, made once and emptied of outputs after each run.
const std::string& Folder() {
  // Never destroyed: the handler that removes it runs at exit.
  static const std::string* const folder = [] {
    const char* base = std::getenv("TMPDIR");
    auto* name = new std::string(std::string(base != nullptr && *base != '\0' ? base : "/tmp") +
                                 "/render-pipeline-fuzz.XXXXXX");
    if (::mkdtemp(name->data()) == nullptr) std::abort();
    // Gone at the end, and after a finding too.
    std::atexit(RemoveFolder);
    __sanitizer_set_death_callback(RemoveFolder);
    return name;
  }();
  return *folder;
}

std::set<std::string> Entries(const std::string& folder) {
  std::set<std::string> names;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) std::abort();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.insert(name);
  }
  ::closedir(dir);
  return names;
}

void RemoveFolder() {
  const std::string& folder = Folder();
  for (const std::string& name : Entries(folder)) ::unlink((folder + "/" + name).c_str());
  ::rmdir(folder.c_str());
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0 || platform::WriteWhole(fd, bytes) != 0) std::abort();
  ::close(fd);
}

std::string Pick(FuzzedDataProvider& in, std::span<const std::string_view> choices) {
  return std::string(choices[in.ConsumeIntegralInRange<std::size_t>(0, choices.size() - 1)]);
}

std::string Number(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 7) == 7) return in.ConsumeRandomLengthString(16);
  return Pick(in, kNumbers);
}

std::string Sweep(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return Pick(in, kSweeps);
  return Number(in) + ":" + Number(in) + ":" + Number(in);
}

std::string Barrier(FuzzedDataProvider& in, const std::string& file) {
  if (in.ConsumeBool()) return file;
  const auto presets = barriers::Presets();
  return std::string(presets[in.ConsumeIntegralInRange<std::size_t>(0, presets.size() - 1)].name);
}

// A command line from fuzzed choices, with fuzzed barrier files.
std::vector<std::string> ChosenCommandLine(FuzzedDataProvider& in, const std::string& folder) {
  const std::string barrier_file = folder + "/barrier.txt";
  const std::string compare_file = folder + "/compare.txt";
  std::vector<std::string> arguments;
  auto add = [&](std::initializer_list<std::string> more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
  };
  const int sweep = in.ConsumeIntegralInRange(0, 5);  // 1 to 3: over one of them
  const bool figure = sweep != 0 || in.ConsumeBool();
  if (sweep == 1) {
    add({"--sweep", "wavelength=" + Sweep(in)});
  } else {
    add({"--wavelength", Number(in)});
  }
  if (sweep == 2) {
    add({"--sweep", "distance=" + Sweep(in)});
  } else {
    add({"--distance", Number(in)});
  }
  const std::string barrier = Barrier(in, barrier_file);
  if (sweep == 3) {
    add({"--sweep", "presets"});
  } else if (barrier == barrier_file) {
    add({"--aperture", barrier_file});
  } else {
    add({"--preset", barrier});
  }
  if (figure) {
    add({"--figure", "figure" + Pick(in, kFigureKinds), "--width",
         std::to_string(in.ConsumeIntegralInRange(300, 480))});
    // Neither a profile nor a second barrier on a sheet.
    if (sweep == 0 && in.ConsumeBool()) {
      add({"--profile", (in.ConsumeBool() ? "row=" : "column=") +
                            std::to_string(in.ConsumeIntegralInRange(0, 101))});
      if (in.ConsumeBool()) add({"--far-field"});
      if (in.ConsumeBool()) add({"--profile-axis", Pick(in, kProfileAxes)});
    }
    if (in.ConsumeBool()) add({"--colormap", Pick(in, kColormaps)});
    if (in.ConsumeBool()) add({"--contrast", Pick(in, kContrasts)});
    if (in.ConsumeBool()) add({"--model", Pick(in, kModels)});
    if (in.ConsumeBool()) add({"--weights", Pick(in, kWeights)});
    if (sweep == 0 && in.ConsumeBool()) add({"--compare", Barrier(in, compare_file)});
  }
  // A sheet is the only output of its run.
  if (sweep == 0 && in.ConsumeBool()) {
    add({"--png", "picture.png", "--scale", std::to_string(in.ConsumeIntegralInRange(1, 2))});
  }
  if (sweep == 0 && in.ConsumeBool()) add({"--field", "field.csv"});
  // The literal kernel is slow: seldom (and not when the input has run out).
  if (in.ConsumeIntegralInRange(0, 15) == 15) add({"--kernel", "reference"});
  WriteWholeFile(barrier_file, in.ConsumeRandomLengthString(900));
  WriteWholeFile(compare_file, in.ConsumeRandomLengthString(900));
  return arguments;
}

// An input that starts with "--" is a command line as it stands, one
// argument per line, with a barrier file that reads.
std::vector<std::string> LiteralCommandLine(std::string_view text, const std::string& folder) {
  std::vector<std::string> arguments;
  std::size_t start = 0;
  for (std::size_t k = 0; k <= text.size(); ++k) {
    if (k == text.size() || text[k] == '\n') {
      arguments.emplace_back(text.substr(start, k - start));
      start = k + 1;
    }
  }
  std::string slit;
  for (int row = 0; row < 20; ++row) slit += "#########..#########\n";
  WriteWholeFile(folder + "/barrier.txt", slit);
  WriteWholeFile(folder + "/compare.txt", slit);
  return arguments;
}

// Every file the run reads or writes is in the folder: outputs by their
// own names (a figure keeps its kind's ending), barrier files as the
// folder's, standard input and output never.
std::vector<std::string> Confine(tools::render::Options& options, const std::string& folder) {
  std::vector<std::string> outputs;
  auto confine_output = [&](std::string& path, const std::string& name) {
    if (path.empty()) return;
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.rfind('/');
    const std::string ending =
        dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(dot)
                                                                                : "";
    path = folder + "/" + name + ending;
    outputs.push_back(path);
  };
  confine_output(options.png_file, "picture");
  confine_output(options.field_file, "field");
  confine_output(options.figure.file, "figure");
  if (!options.aperture_file.empty()) options.aperture_file = folder + "/barrier.txt";
  if (!options.figure.compare.empty() && barriers::FindPreset(options.figure.compare) == nullptr) {
    options.figure.compare = folder + "/compare.txt";
  }
  return outputs;
}

}  // namespace

// Undefined behaviour is a finding like a crash, not a line in the log.
extern "C" const char* __ubsan_default_options() {
  return "halt_on_error=1:print_stacktrace=1";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& folder = Folder();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  FuzzedDataProvider in(data, size);
  const std::vector<std::string> arguments =
      text.starts_with("--") ? LiteralCommandLine(text, folder) : ChosenCommandLine(in, folder);

  std::vector<std::string_view> views(arguments.begin(), arguments.end());
  auto parsed = tools::render::ParseCommandLine(views);
  auto* options = std::get_if<tools::render::Options>(&parsed);
  if (options == nullptr || options->action != tools::render::Action::kRender) return 0;
  const std::vector<std::string> outputs = Confine(*options, folder);

  // A run that commits its outputs holds the end signals off for good, as
  // it ends the program; here the next run follows.
  sigset_t mask;
  pthread_sigmask(SIG_SETMASK, nullptr, &mask);
  tools::render::StandardOutput standard_output;
  const int status = tools::render::RenderBatch(*options, standard_output);
  pthread_sigmask(SIG_SETMASK, &mask, nullptr);
  if (status != 0 && status != 1 && status != 2 && status != 106 && status != 200 &&
      status != 205) {
    std::abort();
  }
  // Outputs exactly when the run succeeded, and no temporary file.
  std::set<std::string> expected = {"barrier.txt", "compare.txt"};
  if (status == 0) {
    for (const std::string& output : outputs) expected.insert(output.substr(folder.size() + 1));
  }
  if (Entries(folder) != expected) std::abort();
  for (const std::string& output : outputs) ::unlink(output.c_str());
  return 0;
}
