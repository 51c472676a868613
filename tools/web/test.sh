#!/usr/bin/env bash
# The browser build's tests, from a bare Debian 12 machine: installs what they need (Debian's
# emscripten, Chromium, Firefox ESR and WebKitGTK's WebDriver with its MiniBrowser; the tests' npm
# packages), builds the libraries (cached outside the checkout, see build-deps.sh), builds the
# site and plays it in the three engines, one after another (each takes the machine's CPU for
# its software WebGL). WOODLAND_WEB_ENGINES names fewer ("chromium webkit").
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
start=$(date +%s)

web_packages=(emscripten terser chromium firefox-esr webkit2gtk-driver xvfb dpkg-dev)
command -v npm >/dev/null || web_packages+=(npm)
bash "$root/tools/install-deps.sh" "${web_packages[@]}"

(cd "$root/tests/web" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
bash "$here/build.sh"
echo "web: built in $(( $(date +%s) - start )) s" >&2
cd "$root/tests/web"
node --test adpcm_test.mjs minify_test.mjs
for engine in ${WOODLAND_WEB_ENGINES:-chromium firefox webkit}; do
  began=$(date +%s)
  node --test "${engine}_test.mjs"
  echo "web: $engine played in $(( $(date +%s) - began )) s" >&2
done
