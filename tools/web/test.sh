#!/usr/bin/env bash
# The browser build's tests, from a bare Debian 12 machine: installs what they need (Debian's
# emscripten and Chromium, the test's one npm package), builds the libraries (cached outside the
# checkout, see build-deps.sh), builds the site and plays it in headless Chromium.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
start=$(date +%s)

web_packages=(emscripten chromium dpkg-dev)
command -v npm >/dev/null || web_packages+=(npm)
bash "$root/tools/install-deps.sh" "${web_packages[@]}"

(cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
bash "$here/build.sh"
echo "web: built in $(( $(date +%s) - start )) s" >&2
cd "$root/tests/web"
node --test adpcm_test.mjs browser_test.mjs
