#!/usr/bin/env bash
# Builds everything and runs every test: the platform and gameplay tests under AddressSanitizer
# and UBSan, then the Release build's whole suite (unit, gameplay, program, backend and sound tests),
# then the browser build in headless Chromium.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
jobs=$(nproc)

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DWOODLAND_SANITIZE=ON -DWOODLAND_TESTS=ON -DWOODLAND_BENCH=OFF >/dev/null
cmake --build build-asan -j "$jobs" --target platform_test gameplay_test
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
build-asan/tests/platform_test --gtest_brief=1
build-asan/tests/gameplay_test --gtest_brief=1

# Every option that decides what gets built is given here: build/ may have been configured
# without the tests (tools/play.sh does that), and a cached OFF would quietly leave them out.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DWOODLAND_SANITIZE=OFF -DWOODLAND_TESTS=ON -DWOODLAND_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
(cd build && ctest --output-on-failure --no-tests=error -j "$jobs" --timeout 300)

# The same toy built for phones' browsers, played in headless Chromium.
bash tools/web/test.sh
