#!/usr/bin/env bash
# Builds the simulator and starts it. It builds what `cmake --install build`
# copies too, so installing works after it as after a full build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build
log=build/run-build.log
if ! { cmake --preset default && cmake --build --preset default --target diffraction diffraction_installable; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "run: the build failed (log in $log)" >&2
  exit 1
fi
exec ./build/diffraction
