// The wave sum: for each screen point one sine term per open cell, summed in
// Real6 and squared, with a light-green progress dot per finished point.
#pragma once

#include "app/program_state.h"

namespace diffraction {

// The shipping kernel: bit for bit the result, the stop and the dots of the
// reference kernel, reusing work between points.
void ComputeField(app::ProgramState& state);

// The literal algorithm, every operation in its order, nothing reused.
void ComputeFieldReference(app::ProgramState& state);

}  // namespace diffraction
