#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the tests) need.
# As root it uses apt-get; otherwise it prints the exact command and stops.
set -euo pipefail

# The default build configures the tests and benchmarks too, so their
# libraries belong to the build; the programs the tests drive come with --test.
# The renderer's figures are drawn with cairo, their text in DejaVu Sans.
build_packages=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libpng-dev
                libgtest-dev libgmock-dev libgmp-dev libmpfr-dev libbenchmark-dev
                libcairo2-dev fonts-dejavu-core)
# pdftoppm (poppler-utils) reads the figure tests' PDF back.
test_packages=(clang libclang-rt-14-dev libfuzzer-14-dev
               xvfb xauth xdotool x11-apps x11-xkb-utils tmux poppler-utils)

wanted=("${build_packages[@]}")
if [[ "${1:-}" == "--test" ]]; then
  wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

if [[ $(id -u) -eq 0 ]]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
else
  echo "setup: missing Debian packages. Install them with:" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
