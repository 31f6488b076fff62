// One render: the program's run with what a user would type given
// beforehand, its figure, and its outputs written.
#pragma once

#include "tools/render/command_line.h"
#include "tools/render/outputs.h"

namespace tools::render {

// Renders what the options ask for (a sweep included); returns the exit status.
int RenderBatch(const Options& options, StandardOutput& standard_output);

}  // namespace tools::render
