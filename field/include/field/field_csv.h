// The values of a finished run as CSV, in either model: the bytes
// `diffraction-render --field` writes, for the page's download as well.
#pragma once

#include <string>

#include "field/field_models.h"
#include "platform/real6/real6.h"
#include "state/program_state.h"

namespace field {

// One row per screen point, i outer, j inner, each ending in '\n'.
// instant: "i,j,field,level,real6", ScreenField to 12 significant digits,
//   its grey level, and its six bytes in storage order as 12 lower-case
//   hexadecimal digits. Needs at least one open cell: the level divides by
//   their number (RunError 200 otherwise, as the picture stops).
// instant with Huygens weights: "i,j,field,percent", the weighted model in
//   doubles (it is not the program's field: no level, no six bytes).
// intensity, fraunhofer, fraunhofer-squares: "i,j,intensity,percent", the
//   model computed from the state's barrier, wavelength and distance, and
//   100 intensity / n^2, both to 12 significant digits (percent 0 with no
//   open cell).
// The state's OpenCellCount is the n of all.
std::string FieldCsv(const state::ProgramState& state, FieldModel model,
                     Weights weights = Weights::kNone);

// The same for an intensity field already computed (kScreenPoints values).
std::string IntensityCsv(const std::vector<double>& intensity, int open_cells);

}  // namespace field
