#!/usr/bin/env bash
# Builds everything and runs every test. PRESET=sanitize picks another preset.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --test
preset="${PRESET:-default}"
cmake --preset "$preset"
cmake --build --preset "$preset"
ctest --preset "$preset"
