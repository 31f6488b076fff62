// diffraction-render: one run of the simulator without a keyboard or a
// window, the barrier from a file or a preset.
#pragma once

namespace tools::render {

// The whole program; returns its exit status.
int Main(int argc, char** argv);

}  // namespace tools::render
