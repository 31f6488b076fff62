/*
 * Reports the program's failures and warnings, and takes a run's results from memory to the files
 * the options name. Output files are opened and checked against each other, then results are made
 * in memory and queued, and the queue is written out in passes, with the commits last. The
 * functions that check or write return nothing on success and otherwise a message or an error with
 * its path; the reporting ones give back an exit status. Text meant for standard output is
 * gathered and goes out in one piece at the end.
 */
#include "tools/render/outputs.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <tuple>
#include <vector>

#include "field/field_csv.h"
#include "field/model_readouts.h"
#include "platform/framebuffer/png.h"
#include "platform/graphics/graphics.h"

namespace tools::render {

std::string CannotWrite(const std::string& path, int error) {
  return "cannot write " + (path == "-" ? std::string("standard output") : path) + ": " +
         std::strerror(error);
}

// The views need not end in a zero byte, so each is printed with its length through %.*s.
int UsageFailure(std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\nTry '%.*s --help' for more information.\n",
               static_cast<int>(kProgram.size()), kProgram.data(), static_cast<int>(message.size()),
               message.data(), static_cast<int>(kProgram.size()), kProgram.data());
  return kExitUsage;
}

int WriteFailure(std::string_view message) {
  std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(kProgram.size()), kProgram.data(),
               static_cast<int>(message.size()), message.data());
  return kExitUsage;
}

// With a single run the texts stay as they are. With two, "Warning: x" from the first becomes
// "Warning (A): x" and from the second "Warning (B): x"; 8 is the length of "Warning:".
std::vector<std::string> RunWarnings(::field::FieldModel model,
                                     const std::vector<const state::ProgramState*>& runs) {
  std::vector<std::string> lines;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const state::ProgramState& run = *runs[k];
    for (::field::ModelWarning& warning : ::field::ModelWarnings(
             run.ApertureMask, run.Wavelength.ToDouble(), run.ScreenDistance.ToDouble(), model)) {
      if (runs.size() > 1 && warning.text.starts_with("Warning:")) {
        warning.text.replace(0, 8, k == 0 ? "Warning (A):" : "Warning (B):");
      }
      lines.push_back(std::move(warning.text));
    }
  }
  return lines;
}

// Cutting the 7 letters of "Warning" keeps what follows, so "Warning (A): x" is printed as
// "warning (A): x" after the program's name.
void WriteWarnings(const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    // "Warning..." as a message of the program: "diffraction-render: warning...".
    const std::string_view rest =
        warning.starts_with("Warning") ? std::string_view(warning).substr(7) : warning;
    std::fprintf(stderr, "%.*s: warning%.*s\n", static_cast<int>(kProgram.size()), kProgram.data(),
                 static_cast<int>(rest.size()), rest.data());
  }
}

int OutputFailure(const std::string& path, int error, std::string_view more) {
  // A reader that closed the pipe early gets its own exit status and no message.
  if (error == EPIPE) return kExitReaderGone;
  return WriteFailure(CannotWrite(path, error) + std::string(more));
}

int StandardOutput::Finish(int status) {
  int error = platform::WriteWhole(STDOUT_FILENO, text_);
  // Closing flushes stdout and can fail by itself. The first error is the one kept, and EIO stands
  // in when fclose fails without setting errno, so a failure is never taken for success.
  if (std::fclose(stdout) != 0 && error == 0) error = errno != 0 ? errno : EIO;
  if (error == 0) return status;
  return OutputFailure("-", error);
}

// The report goes to standard error when standard output carries data, which it would otherwise
// corrupt; else it joins the text that Finish writes. The error's code becomes the exit status.
int ReportStop(StandardOutput& standard_output, const platform::RunError& error) {
  const std::string report = platform::FormatRunErrorReport(error);
  if (standard_output.CarriesData()) {
    std::fwrite(report.data(), 1, report.size(), stderr);
  } else {
    standard_output.Append(report);
  }
  return static_cast<int>(error.code());
}

std::optional<std::string> OpenOutputs(const Options& options, Outputs& outputs) {
  auto open = [](platform::OutputFile& file,
                 const std::string& path) -> std::optional<std::string> {
    // An empty path means the output was not asked for, which is no failure.
    if (path.empty()) return std::nullopt;
    if (const int error = file.Open(path); error != 0) return CannotWrite(path, error);
    return std::nullopt;
  };
  if (auto message = open(outputs.png, options.png_file)) return message;
  if (auto message = open(outputs.field, options.field_file)) return message;
  // SameTarget is asked only once both files are open, and only when both were asked for. The
  // figure is compared with these two in the loop below.
  if (!options.png_file.empty() && !options.field_file.empty() &&
      outputs.png.SameTarget(outputs.field)) {
    return "--png " + options.png_file + " and --field " + options.field_file +
           " name the same file";
  }
  if (auto message = open(outputs.figure, options.figure.file)) return message;
  for (const auto& [other, name, path] :
       {std::tuple{&outputs.png, "--png ", &options.png_file},
        std::tuple{&outputs.field, "--field ", &options.field_file}}) {
    if (!options.figure.file.empty() && !path->empty() && outputs.figure.SameTarget(*other)) {
      return "--figure " + options.figure.file + " and " + name + *path + " name the same file";
    }
  }
  return std::nullopt;
}

std::optional<std::string> RefuseInputsAsOutputs(const std::vector<NamedInput>& inputs,
                                                 const std::vector<NamedOutput>& outputs) {
  for (const NamedInput& input : inputs) {
    struct stat info {};
    // For "-" the descriptor itself is examined, so a file redirected into standard input is
    // recognised too. An input that cannot be examined is passed over here.
    const int found =
        input.path == "-" ? ::fstat(STDIN_FILENO, &info) : ::stat(input.path.c_str(), &info);
    // Only a file can be lost: a terminal or a pipe may well be both.
    if (found != 0 || !S_ISREG(info.st_mode)) continue;
    for (const NamedOutput& output : outputs) {
      // Device and inode numbers identify the file, so another spelling of its path or a hard link
      // still matches.
      if (!output.path.empty() && output.file.Replaces(info.st_dev, info.st_ino)) {
        return input.name + " and " + std::string(output.option) + " " + output.path +
               " name the same file";
      }
    }
  }
  return std::nullopt;
}

std::optional<OutputError> AddRunOutputs(const Options& options, const state::ProgramState& state,
                                         const platform::Framebuffer& framebuffer, Outputs& outputs,
                                         std::vector<PendingOutput>& pending) {
  if (!options.png_file.empty()) {
    std::string bytes;
    if (const int error =
            platform::EncodePng(framebuffer, platform::DriverPalette(), options.scale, bytes);
        error != 0) {
      // Returns before anything is queued, so a failed encoding leaves pending as it came.
      return OutputError{options.png_file, error, ""};
    }
    pending.push_back({outputs.png, options.png_file, std::move(bytes)});
  }
  if (!options.field_file.empty()) {
    pending.push_back(
        {outputs.field, options.field_file,
         ::field::FieldCsv(state, options.figure.look.model, options.figure.look.weights)});
  }
  return std::nullopt;
}

std::optional<OutputError> WriteOutputs(std::vector<PendingOutput>& pending) {
  for (PendingOutput& output : pending) {
    int error = output.file.Begin();
    if (error == 0) error = output.file.Write(output.bytes);
    if (error != 0) return OutputError{output.path, error, ""};
  }
  // A second pass, begun only when all the bytes are written: an error in either pass returns
  // before the first Commit.
  for (PendingOutput& output : pending) {
    if (const int error = output.file.Finish(); error != 0)
      return OutputError{output.path, error, ""};
  }
  // The set is committed as a whole: a signal from here on waits for the
  // last rename, and the run then ends as it went.
  platform::HoldEndSignals();
  std::string replaced;  // the outputs in place already, should a rename fail
  for (PendingOutput& output : pending) {
    // If the third commit fails after a.png and f.csv, the error carries " (a.png and f.csv
    // written already)", so the user knows which files are new.
    if (const int error = output.file.Commit(); error != 0) {
      return OutputError{output.path, error,
                         replaced.empty() ? "" : " (" + replaced + " written already)"};
    }
    replaced += (replaced.empty() ? "" : " and ") + output.path;
  }
  return std::nullopt;
}

}  // namespace tools::render
