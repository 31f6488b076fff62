// What diffraction-render writes: its files, checked and made ready before
// the computation and replaced only when every one is written, and standard
// output, collected during the run and written at its end.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "field/field_models.h"
#include "platform/files/output_file.h"
#include "platform/framebuffer/framebuffer.h"
#include "platform/stop/stop.h"
#include "state/program_state.h"
#include "tools/render/command_line.h"

namespace tools::render {

inline constexpr std::string_view kProgram = "diffraction-render";
inline constexpr int kExitUsage = 2;
// A reader of standard output (or of a FIFO written) that went away: the
// run ends saying nothing, with the status of a program SIGPIPE ends.
inline constexpr int kExitReaderGone = 141;

// "cannot write PATH: reason", standard output for "-".
std::string CannotWrite(const std::string& path, int error);

// A usage error or an output that cannot be written: one line, then the hint.
int UsageFailure(std::string_view message);

// An output that failed after the computation: the command line was fine,
// so no hint.
int WriteFailure(std::string_view message);

// The field module's warnings where the model that --field and --figure show
// misleads, for the runs' states (a compare's two marked A and B), as
// "Warning: ..." lines.
std::vector<std::string> RunWarnings(::field::FieldModel model,
                                     const std::vector<const state::ProgramState*>& runs);

// Each warning as one line on standard error, "diffraction-render: warning...".
void WriteWarnings(const std::vector<std::string>& warnings);

// An output that could not be written after the computation: the status,
// and the line on standard error (none for a reader gone away).
int OutputFailure(const std::string& path, int error, std::string_view more = {});

// Standard output is an output like any file: collected here and written at
// the end, where a failure is found and reported. When it carries the run's
// data (--field -, --png -, --figure -), every report goes to standard error.
class StandardOutput {
 public:
  explicit StandardOutput(bool carries_data = false) : carries_data_(carries_data) {}
  void Append(std::string_view text) { text_ += text; }
  bool CarriesData() const { return carries_data_; }
  // Writes what was collected and closes standard output: a failure there
  // is the run's failure too. Returns the run's exit status.
  int Finish(int status);

 private:
  std::string text_;
  bool carries_data_ = false;
};

// A run-time error stop, before the run or during it: the program's report
// on standard output (standard error when that carries the data), its code
// as the status. No output is replaced (the files go with their OutputFile).
int ReportStop(StandardOutput& standard_output, const platform::RunError& error);

// The outputs asked for, checked and made ready before the computation.
struct Outputs {
  platform::OutputFile png;
  platform::OutputFile field;
  platform::OutputFile figure;
};

std::optional<std::string> OpenOutputs(const Options& options, Outputs& outputs);

// An output opened already, by the option that names it.
struct NamedOutput {
  std::string_view option;  // "--png"
  const std::string& path;
  const platform::OutputFile& file;
};

// An input of the run, by the name a message gives it.
struct NamedInput {
  std::string name;  // "--aperture slit.txt"
  std::string path;  // "-": standard input
};

// Refuses an output that would replace one of the run's own inputs (the
// barrier file, the compared barrier file, standard input when it is a
// file, the driver file), by device and inode: they are read before
// anything is written, but a slip of the command line must not cost the
// user the file.
std::optional<std::string> RefuseInputsAsOutputs(const std::vector<NamedInput>& inputs,
                                                 const std::vector<NamedOutput>& outputs);

// Why an output was not written.
struct OutputError {
  std::string path;
  int error = 0;
  std::string written;  // the outputs in place already, should a rename fail
};

// An output's bytes, ready to be written to its opened file.
struct PendingOutput {
  platform::OutputFile& file;
  const std::string& path;
  std::string bytes;
};

// The bytes of --png and --field for a finished run: the picture is the
// screen as the run left it.
std::optional<OutputError> AddRunOutputs(const Options& options, const state::ProgramState& state,
                                         const platform::Framebuffer& framebuffer, Outputs& outputs,
                                         std::vector<PendingOutput>& pending);

// All are written before any is committed, so a failing one leaves the
// others' old files in place too.
std::optional<OutputError> WriteOutputs(std::vector<PendingOutput>& pending);

}  // namespace tools::render
