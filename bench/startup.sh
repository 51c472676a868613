#!/usr/bin/env bash
# Start-up, timed from outside as whole processes, pinned to one core: the toy showing its first
# frame in a window and closing (woodland --frames 1) against an empty SDL window shown once
# (bench/empty_window), taken in turn; and a headless --frames 1. One discarded run of each, then
# RUNS (default 7); prints the median and range of wall milliseconds. Without a display it starts
# Xvfb, pinned to another core. Rasters are read from the user's cache as in play: run the toy
# once at this window size before timing.
#   bench/startup.sh [BUILD_DIR]   (default: build)
#   STARTUP_CORE=3 STARTUP_X_CORE=4 RUNS=9 bench/startup.sh
set -euo pipefail
build=${1:-build}
core=${STARTUP_CORE:-2}
xcore=${STARTUP_X_CORE:-3}
runs=${RUNS:-7}
for b in "$build/woodland" "$build/bench/empty_window"; do
    [[ -x $b ]] || { echo "startup.sh: $b not built" >&2; exit 1; }
done
store=$(mktemp)
xpid=
cleanup() { rm -f "$store"; [[ -n $xpid ]] && kill "$xpid" 2>/dev/null || true; }
trap cleanup EXIT
if [[ -z ${DISPLAY:-} ]]; then
    export DISPLAY=:78
    taskset -c "$xcore" Xvfb "$DISPLAY" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
    xpid=$!
    sleep 1
fi

ms() {  # wall milliseconds of one run of the command
    local s e
    s=$(date +%s%N)
    taskset -c "$core" "$@" >/dev/null 2>&1 || true
    e=$(date +%s%N)
    echo $(((e - s) / 1000))
}
stats() { sort -g | awk '{v[NR]=$1/1000} END {printf "%.1f (%.1f-%.1f)", v[int((NR+1)/2)], v[1], v[NR]}'; }

toy=("$build/woodland" --frames 1 --store "$store")
empty=("$build/bench/empty_window")
headless=("$build/woodland" --headless --frames 1 --store "$store")
ms "${toy[@]}" >/dev/null; ms "${empty[@]}" >/dev/null; ms "${headless[@]}" >/dev/null
: >"$store.toy"; : >"$store.empty"; : >"$store.headless"
for ((i = 0; i < runs; ++i)); do
    ms "${toy[@]}" >>"$store.toy"
    ms "${empty[@]}" >>"$store.empty"
    ms "${headless[@]}" >>"$store.headless"
done
echo "over $runs runs, wall ms, median (range):"
echo "  woodland --frames 1 in a window  $(stats <"$store.toy")"
echo "  empty SDL window                  $(stats <"$store.empty")"
echo "  woodland --headless --frames 1    $(stats <"$store.headless")"
rm -f "$store.toy" "$store.empty" "$store.headless"
