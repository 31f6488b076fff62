/*
 * Runs the field computation with the kernel the caller chose; both paths fill the same grid and
 * take the same points_summed.
 */
#include "tools/render/field_kernel.h"

namespace tools::render {

void ComputeFieldWith(Kernel kernel, const field::FieldSetup& setup, state::FieldGrid& field,
                      const field::PointsSummed& points_summed) {
  if (kernel == Kernel::kReference) {
    field::ComputeFieldReference(setup, field, points_summed);
  } else {
    field::ComputeField(setup, field, points_summed, {.workers = 0});
  }
}

}  // namespace tools::render
