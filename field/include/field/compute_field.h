// The wave sum: for each screen point one sine term per open cell, summed in
// Real6 and squared, with a light-green progress dot per finished point.
#pragma once

#include <functional>

#include "state/program_state.h"

namespace field {

// Told on the calling thread once the dots of screen column i (1..100) are
// drawn; the batch renderer shows its progress from it.
using ColumnDrawn = std::function<void(int column)>;

// A piece of the wave sum's work: one |dx| of the table of terms, or one
// screen column.
enum class WorkPiece { kTableMagnitude, kColumn };

struct FieldOptions {
  unsigned workers = 0;        // threads that sum the points; 0: UsableCpuCount()
  ColumnDrawn column_drawn{};  // may be empty
  // Points summed side by side in one vector register: 2, 4 (AVX2) or 8
  // (AVX-512), the same bits at every width, for tests and benchmarks; 0 or
  // a width the CPU lacks: the widest it has, up to the one asked for.
  unsigned lanes = 0;
  // For tests: told as a thread takes a piece (the |dx| or the column),
  // `by_worker` false on the calling thread; a test may hold it up there.
  std::function<void(WorkPiece piece, int index, bool by_worker)> piece_taken{};
};

// The CPUs this process may run on: its affinity mask, as taskset or a
// container's CPU set leave it; the machine's count only when the mask
// cannot be read.
unsigned UsableCpuCount();

// Starts the threads ComputeField with these options would use, without
// waiting for them: a short process (the batch renderer) has them up by the
// time it sums. ComputeField starts them itself otherwise.
void StartFieldWorkers(const FieldOptions& options = {});
// The same for the field of this barrier: none without an open cell, whose
// field has no term to share out.
void StartFieldWorkers(const state::ApertureGrid& mask, const FieldOptions& options = {});

// Begins the field of this barrier, wavelength and distance on the workers,
// and returns: the caller goes on with its set-up while they sum (the batch
// renderer knows its barrier and numbers from the start). The same
// thread's next ComputeField of the same barrier and numbers draws this run,
// with the options given here but its own column_drawn, and returns without
// waiting for a worker still in a piece; another field drops it. Until its
// next field the thread holds the run (one thread sums fields at a time).
void BeginFieldAhead(const state::ApertureGrid& mask, platform::Real6 wavelength,
                     platform::Real6 distance, const FieldOptions& options = {});

// The process sums no field after the next one: the workers end with it
// rather than wait for another, so that the process's end has no waiting
// thread to wake and stop. A later field is summed on the calling thread.
void EndWorkersWithNextField();

// The shipping kernel: bit for bit the values, the stop (code and address)
// and the dots of the reference kernel. The terms are computed once per
// distinct pair of squared offsets, then summed per point in the cells'
// order on worker threads; the dots are drawn here, in order, as columns
// finish. Leaves the work variables of the state as they were.
void ComputeField(state::ProgramState& state);
void ComputeField(state::ProgramState& state, const FieldOptions& options);

// The literal algorithm, every operation in its order, nothing reused, the
// work variables of the state used as counters, r and s.
void ComputeFieldReference(state::ProgramState& state);
void ComputeFieldReference(state::ProgramState& state, const ColumnDrawn& column_drawn);

}  // namespace field
