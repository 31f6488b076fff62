// The ways a run ends early. Each is a typed exception that unwinds to main,
// so every guard (terminal mode, signal handlers, window) is given back.
#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <string>

namespace platform {

// Codes of the run-time error report.
enum class RunErrorCode : std::uint8_t {
  kInvalidNumber = 106,
  kDivisionByZero = 200,
  kOverflow = 205,
  kInvalidOperation = 207,  // square root of a negative number, a rounded value out of range
};

// Where a run-time error happened, shown as "SSSS:OOOO" in the report. The
// first group is the phase, the second the operation inside it; the table of
// values is state/include/state/step_address.h. 0000:0000 means "not known".
struct StepAddress {
  std::uint16_t phase = 0;
  std::uint16_t operation = 0;
  friend constexpr bool operator==(StepAddress, StepAddress) = default;
};

// Run-time error stop: thrown by the real arithmetic (without an address) and
// by the callers that know the step (with one). main writes the report.
class RunError : public std::exception {
 public:
  explicit RunError(RunErrorCode code, StepAddress where = {}) : code_(code), where_(where) {}
  RunErrorCode code() const { return code_; }
  StepAddress where() const { return where_; }
  // The same error, placed at the step that met it.
  RunError At(StepAddress where) const { return RunError(code_, where); }
  const char* what() const noexcept override { return "run-time error"; }

 private:
  RunErrorCode code_;
  StepAddress where_;
};

// A stop whose text has already been written (the graphics message, "^C") or
// that writes nothing (a Ctrl-C from the operating system, the window closed).
// main only gives the guards back and exits with the status.
class ExitStop : public std::exception {
 public:
  explicit ExitStop(int exit_status) : exit_status_(exit_status) {}
  int exit_status() const { return exit_status_; }
  const char* what() const noexcept override { return "run stopped"; }

 private:
  int exit_status_;
};

// "Runtime error 200 at 0004:0007." and a line end, as written on standard output.
inline std::string FormatRunErrorReport(const RunError& error) {
  char text[48];
  std::snprintf(text, sizeof text, "Runtime error %03u at %04X:%04X.\r\n",
                static_cast<unsigned>(error.code()), static_cast<unsigned>(error.where().phase),
                static_cast<unsigned>(error.where().operation));
  return text;
}

inline constexpr int kExitGraphicsNotInitialised = 1;
inline constexpr int kExitBreak = 255;

}  // namespace platform
