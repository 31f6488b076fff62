#!/usr/bin/env bash
# Installs the Debian packages the build (and, with --test, the tests; with
# --web, the web page's build; with --package, the Debian package's) need, and the npm packages of the page's tests.
# As root it uses apt-get; otherwise it prints the exact command and stops.
set -euo pipefail

# The default build configures the tests and benchmarks too, so their
# libraries belong to the build; the programs the tests drive come with --test.
# The renderer's figures are drawn with cairo, their text in DejaVu Sans.
build_packages=(cmake ninja-build g++ pkg-config libsdl2-dev libx11-dev libpng-dev
                libgtest-dev libgmock-dev libgmp-dev libmpfr-dev libbenchmark-dev
                libcairo2-dev fonts-dejavu-core zlib1g-dev)
# The Debian package (scripts/package.sh): CPack's dependency list comes from
# dpkg-shlibdeps (dpkg-dev), which reads the programs' type with file;
# lintian checks the result.
package_packages=(dpkg-dev file lintian)
# pdftoppm (poppler-utils) reads the figure tests' PDF back; strace holds a
# run at one step of its end, dash is a shell that restores no terminal;
# clang-tidy is the static analysis CI runs (scripts/tidy.sh); xterm and
# kitty are the terminals the terminal's images are tested in, GNU screen
# (screen) a multiplexer the terminal display must not retitle. The package's
# tests read its man pages (man-db), validate its desktop entry and metainfo
# (desktop-file-utils, appstream) and its completions in each shell;
# rsvg-convert (librsvg2-bin) reads the figure tests' SVG back.
test_packages=(clang clang-tidy libclang-rt-14-dev libfuzzer-14-dev
               xvfb xauth xdotool x11-apps x11-xkb-utils tmux poppler-utils strace dash
               xterm kitty screen
               "${package_packages[@]}" man-db desktop-file-utils appstream librsvg2-bin bash zsh fish)
# The web build (emscripten brings Node.js) and the page's server; the page's
# tests add the browsers they drive (Firefox opens the page from a folder).
web_packages=(emscripten python3)
web_test_packages=(chromium firefox-esr)

wanted=("${build_packages[@]}")
case "${1:-}" in
  --test) wanted+=("${test_packages[@]}" "${web_packages[@]}" "${web_test_packages[@]}") ;;
  --web) wanted+=("${web_packages[@]}") ;;
  --package) wanted+=("${package_packages[@]}") ;;
esac
# npm comes with some Node.js builds; Debian's Node.js has it as a package.
if [[ "${1:-}" == "--test" ]] && ! command -v npm >/dev/null; then
  wanted+=(npm)
fi

missing=()
for package in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if [[ ${#missing[@]} -gt 0 ]]; then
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
fi

# The page's tests drive Chromium through puppeteer-core, installed from the
# committed lock file whenever it is newer than what is installed.
if [[ "${1:-}" == "--test" ]]; then
  tests_dir="$(dirname "$0")/../web/tests"
  installed="$tests_dir/node_modules/.package-lock.json"
  if [[ ! -f "$installed" || "$tests_dir/package-lock.json" -nt "$installed" ]]; then
    echo "setup: installing the npm packages of the page's tests" >&2
    npm ci --prefix "$tests_dir" --no-audit --no-fund --loglevel=error >/dev/null
  fi
fi
