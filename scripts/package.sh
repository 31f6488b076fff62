#!/usr/bin/env bash
# Builds the Debian package: the package preset's build (for /usr, in
# build-package/), then CPack's .deb of what it installs, checked by
# lintian. Installs what it needs like the other scripts. Its last line is
# the path of the .deb.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --package
cmake --preset package >&2
cmake --build --preset package >&2
made=$(cd build-package && cpack -G DEB)
echo "$made" >&2
deb=$(sed -n 's/^CPack: - package: \(.*\) generated\.$/\1/p' <<<"$made")
if [[ -z "$deb" || ! -f "$deb" ]]; then
  echo "package: CPack made no package" >&2
  exit 1
fi
lintian --tag-display-limit 0 "$deb" >&2
echo "$deb"
