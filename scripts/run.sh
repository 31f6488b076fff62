#!/usr/bin/env bash
# Builds the simulator and starts it. It builds what `cmake --install build`
# copies too, so installing works after it as after a full build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
mkdir -p build
log=build/run-build.log
# The build's steps go to standard error as they are done, one line each
# ("[12/249] Building CXX object ..."), everything it says to the log.
echo "run: building (a line per step; everything in $log)" >&2
if ! { cmake --preset default >"$log" 2>&1 &&
       cmake --build --preset default --target diffraction diffraction_installable 2>&1 |
         tee -a "$log" | sed -u -n 's/^\(\[[0-9]*\/[0-9]*\]\)/run: \1/p' >&2; }; then
  cat "$log" >&2
  echo "run: the build failed (log in $log)" >&2
  exit 1
fi
exec ./build/diffraction
