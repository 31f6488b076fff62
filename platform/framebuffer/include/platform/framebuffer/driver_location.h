// Where an installed program finds its driver file: beside its own
// executable first, so a tree installed under any prefix, or moved after
// installing, keeps working.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The directory of the running program's executable, with every symbolic
// link resolved; empty when the system does not tell.
std::string ProgramDirectory();

// The DriverPath to hand to InitGraph: `from_program` (such as
// "../share/diffraction") taken from `program_directory` when the driver
// file there is a regular file that opens for reading, else `configured`.
// InitGraph then looks in the current directory last. An empty
// `from_program` or `program_directory` gives `configured`.
std::string ChooseDriverPath(std::string_view program_directory, std::string_view from_program,
                             std::string_view configured);

// The driver file InitGraph reads for `driver_path`: the one there when it
// is a regular file that opens for reading, else the one in the current
// directory (which need not exist).
std::string DriverFileFor(std::string_view driver_path);

// ChooseDriverPath for the running program.
std::string RelocatableDriverPath(std::string_view from_program, std::string_view configured);

}  // namespace platform
