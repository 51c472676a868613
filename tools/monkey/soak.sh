#!/usr/bin/env bash
# Plays the seeded monkey's replays through the real program, headless, and fails on any exit
# status but 0 or any line on stderr (a sanitizer report, an error).
#   tools/monkey/soak.sh BUILD_DIR FRAMES SEED...
# e.g. tools/monkey/soak.sh build-asan 216000 1 2 3   (an hour of play per seed at 60 fps)
set -euo pipefail
build=$1 frames=$2
shift 2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
for seed in "$@"; do
  "$build/woodland_monkey" "$seed" "$frames" > "$work/replay.txt"
  start=$(date +%s)
  status=0
  "$build/woodland" --headless --frames "$frames" --seed "$seed" --replay "$work/replay.txt" \
    --store "$work/store.json" 2> "$work/err.txt" || status=$?
  if [ "$status" -ne 0 ] || [ -s "$work/err.txt" ]; then
    echo "monkey seed $seed: exit status $status" >&2
    head -c 4000 "$work/err.txt" >&2
    cp "$work/replay.txt" "monkey-$seed.txt"
    echo "the replay is kept in monkey-$seed.txt" >&2
    exit 1
  fi
  echo "monkey seed $seed: $frames frames, $(wc -l < "$work/replay.txt") events, $(( $(date +%s) - start )) s"
done
