// The wave sum: for each screen point one sine term per open cell, summed in
// Real6 and squared. It computes only: the values go to the caller's grid,
// and the points summed are told to the caller, who shows them.
#pragma once

#include <functional>
#include <memory>

#include "platform/real6/real6.h"
#include "state/program_state.h"

namespace field {

// What the sum reads: the aperture, the wavelength and the distance.
struct FieldSetup {
  state::ApertureGrid aperture;
  platform::Real6 wavelength;
  platform::Real6 distance;

  friend bool operator==(const FieldSetup&, const FieldSetup&) = default;
};

// Told on the calling thread, in point order and without a gap, as points
// are summed: rows first_row..last_row of screen column `column`. A whole
// column at a time by the shipping kernel, a point at a time by the literal
// one; before a stop, the points of its column before the one that stops.
using PointsSummed = std::function<void(int column, int first_row, int last_row)>;

// A piece of the wave sum's work: one |dx| of the table of terms, or one
// screen column.
enum class WorkPiece { kTableMagnitude, kColumn };

struct FieldOptions {
  unsigned workers = 0;  // threads that sum the points; 0: UsableCpuCount()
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
// The same for the field of this aperture: none without an open cell, whose
// field has no term to share out.
void StartFieldWorkers(const state::ApertureGrid& aperture, const FieldOptions& options = {});

// The process sums no field after the next one: the workers end with it
// rather than wait for another, so that the process's end has no waiting
// thread to wake and stop. A later field is summed on the calling thread.
void EndWorkersWithNextField();

// The shipping kernel: bit for bit the values, the stop (code and address)
// and the points summed before it of the reference kernel. The terms are
// computed once per distinct pair of squared offsets, then summed per point
// in the cells' order on worker threads; the points are told here, in
// order, as columns finish. Writes every value of `field`; a stop is raised
// at its point, whose value is then the sum so far, the points after it as
// they were.
void ComputeField(const FieldSetup& setup, state::FieldGrid& field,
                  const PointsSummed& points_summed = {}, const FieldOptions& options = {});

// The literal algorithm, every operation in its order, nothing reused.
void ComputeFieldReference(const FieldSetup& setup, state::FieldGrid& field,
                           const PointsSummed& points_summed = {});

class Summation;

// A field begun on the workers before its caller needs it: the caller goes
// on with its set-up while they sum (the batch renderer knows its aperture
// and numbers from the start), then finishes it. While one is held, another
// field of the process is summed with storage of its own and, when the
// workers are this one's, on its calling thread alone.
class FieldAhead {
 public:
  explicit FieldAhead(const FieldSetup& setup, const FieldOptions& options = {});
  FieldAhead(const FieldAhead&) = delete;
  FieldAhead& operator=(const FieldAhead&) = delete;
  // The pieces not begun are dropped; a worker still in one is waited for.
  ~FieldAhead();

  // Whether it sums this field and has not been finished.
  bool Sums(const FieldSetup& setup) const;

  // What ComputeField of its setup does, once: the values, the points told
  // and the stop. Returns without waiting for a worker still in a piece.
  void Finish(state::FieldGrid& field, const PointsSummed& points_summed = {});

 private:
  std::unique_ptr<Summation> summation_;
  bool finished_ = false;
};

}  // namespace field
