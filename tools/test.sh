#!/usr/bin/env bash
# Builds everything and runs every test: the platform and gameplay tests under AddressSanitizer
# and UBSan, then the Release build's whole suite (unit, gameplay, program, backend and sound tests),
# then the browser build in Chromium, Firefox and WebKit, then a short monkey soak and each fuzzer briefly.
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

# The same toy built for phones' browsers, played in Chromium, Firefox and WebKit.
bash tools/web/test.sh

# A few thousand frames of the seeded monkey through the sanitized program, on a few seeds.
cmake --build build-asan -j "$jobs" --target woodland woodland_monkey
tools/monkey/soak.sh build-asan 5000 1 2 3

# Each reader of outside input fuzzed for a short while from its seed corpus (clang, libFuzzer),
# from a fixed seed so that a run is repeatable; the README says how to fuzz long.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DWOODLAND_FUZZ=ON \
  -DWOODLAND_TESTS=OFF -DWOODLAND_BENCH=OFF >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_content fuzz_scene fuzz_replay fuzz_store
for name in content scene replay store; do
  corpus=$(mktemp -d)
  cp tools/fuzz/corpus/$name/* "$corpus"
  dict=""; case $name in content|scene) dict="-dict=tools/fuzz/content.dict" ;; esac
  if ! build-fuzz/tools/fuzz/fuzz_$name $dict -seed=1 -max_total_time=15 -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="fuzz-$name-" "$corpus" > "$corpus.log" 2>&1; then
    tail -n 60 "$corpus.log" >&2
    echo "fuzz_$name found a fault; the input is kept as fuzz-$name-*" >&2
    exit 1
  fi
  echo "fuzz_$name: $(grep -o 'number_of_executed_units: *[0-9]*' "$corpus.log" | grep -o '[0-9]*$') runs, nothing found"
  rm -rf "$corpus" "$corpus.log"
done
