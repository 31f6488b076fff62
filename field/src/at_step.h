// Places a run-time error of the real arithmetic at the step that met it.
#pragma once

#include "platform/stop/stop.h"

namespace field {

// Runs one operation of the real arithmetic; a stop it raises without an
// address leaves with `where`.
template <typename Operation>
auto AtStep(platform::StepAddress where, Operation&& operation) -> decltype(operation()) {
  try {
    return operation();
  } catch (const platform::RunError& error) {
    if (error.where() == platform::StepAddress{}) throw error.At(where);
    throw;
  }
}

}  // namespace field
