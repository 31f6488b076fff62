#!/usr/bin/env bash
# Builds the simulator's web page and serves it on this machine: open the
# address it prints in a browser. PORT picks another port (default 8080).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --web
mkdir -p build-web
log=build-web/web-build.log
if ! { cmake --preset web && cmake --build --preset web; } >"$log" 2>&1; then
  cat "$log" >&2
  echo "web: the build failed (log in $log)" >&2
  exit 1
fi
port="${PORT:-8080}"
echo "web: the simulator is at http://localhost:$port/ (Ctrl-C stops the server)"
exec python3 -m http.server "$port" --bind 127.0.0.1 --directory build-web/page
