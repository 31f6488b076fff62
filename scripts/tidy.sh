#!/usr/bin/env bash
# clang-tidy with the repository's .clang-tidy over the project's sources,
# with the compile database of the default build; any warning fails.
# The tests and the benchmarks are checked without two checks that are wrong
# for them: cert-err58-cpp (a test's static table of cases that cannot be
# built ends the test program at its start, as it should) and the dead-store
# analysis (Google Benchmark's `for (auto _ : state)` loop).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs="${JOBS:-6}"
cmake --preset default >/dev/null
root="$(pwd)"
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# Every file of the compile database: first all but the tests and the
# benchmarks, then those.
run-clang-tidy -p build -j "$jobs" -quiet "^$root/(?!bench/)(?!.*/tests/)(?!build)" >"$log" 2>&1 || true
run-clang-tidy -p build -j "$jobs" -quiet -checks=-cert-err58-cpp,-clang-analyzer-deadcode.DeadStores \
  "^$root/(bench/|.*/tests/)" >>"$log" 2>&1 || true
warnings=$(grep -c 'warning:' "$log" || true)
if [[ "$warnings" -ne 0 ]] || grep -q 'error:' "$log"; then
  grep -E -A3 'warning:|error:' "$log" >&2
  echo "tidy: $warnings warning(s)" >&2
  exit 1
fi
echo "tidy: clean"
