/*
 * Forwards a field computation to one of two implementations, handing the same column callback to
 * whichever one the kernel selects.
 */
#include "tools/render/field_kernel.h"

namespace tools::render {

void ComputeFieldWith(Kernel kernel, state::ProgramState& state,
                      const field::ColumnDrawn& column_drawn) {
  if (kernel == Kernel::kReference) {
    field::ComputeFieldReference(state, column_drawn);
  } else {
    field::ComputeField(state, {.workers = 0, .column_drawn = column_drawn});
  }
}

}  // namespace tools::render
