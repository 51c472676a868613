#!/usr/bin/env bash
# Builds the toy and runs it: a window where there is a display; otherwise one line saying so
# and a headless demo render (woodland-demo.png).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWOODLAND_TESTS=OFF -DWOODLAND_BENCH=OFF >/dev/null
cmake --build build --target woodland
exec build/woodland "$@"
