#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for the given seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/setup.sh --test
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
shopt -s nullglob
for fuzzer in build-fuzz/fuzz/*; do
  [[ -x "$fuzzer" && -f "$fuzzer" ]] || continue
  name=$(basename "$fuzzer")
  corpus="build-fuzz/corpus/$name"
  mkdir -p "$corpus"
  # The seeds live beside the target's source, in fuzz/seeds/NAME.
  seeds=()
  for dir in */fuzz/seeds/"$name" */*/fuzz/seeds/"$name"; do
    [[ -d "$dir" ]] && seeds+=("$dir")
  done
  log="build-fuzz/$name.log"
  echo "fuzz: $name for ${seconds}s"
  if ! "$fuzzer" -max_total_time="$seconds" -print_final_stats=1 "$corpus" "${seeds[@]}" 2>"$log"; then
    tail -n 60 "$log"
    echo "fuzz: $name FAILED (full log in $log)"
    exit 1
  fi
  grep -E '^Done [0-9]+ runs' "$log" || tail -n 3 "$log"
done
