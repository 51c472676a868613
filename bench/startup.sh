#!/usr/bin/env bash
# Start-up, timed from outside as whole processes, pinned to one core: the toy showing its first
# frame in a window and closing (woodland --frames 1) against an empty SDL window shown once
# (bench/empty_window), taken in turn; and a headless --frames 1. One discarded run of each, then
# RUNS (default 7); prints the median and range of wall milliseconds. Without a display it starts
# Xvfb, pinned to another core. Rasters are read from the user's cache as in play: run the toy
# once at this window size before timing. STARTUP_BASELINE names another woodland binary (a copy
# of an older build) timed the same two ways in the same turns, for a side-by-side comparison.
#   bench/startup.sh [BUILD_DIR]   (default: build)
#   STARTUP_CORE=3 STARTUP_X_CORE=4 RUNS=9 bench/startup.sh
#   STARTUP_BASELINE=/tmp/woodland-before bench/startup.sh
set -euo pipefail
build=${1:-build}
core=${STARTUP_CORE:-2}
xcore=${STARTUP_X_CORE:-3}
runs=${RUNS:-7}
baseline=${STARTUP_BASELINE:-}
for b in "$build/woodland" "$build/bench/empty_window" ${baseline:+"$baseline"}; do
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
# A baseline binary reads the same assets as this build.
oldToy=("$baseline" --assets "$build/assets" --frames 1 --store "$store")
oldHeadless=("$baseline" --assets "$build/assets" --headless --frames 1 --store "$store")
kinds=(toy empty headless)
[[ -n $baseline ]] && kinds+=(oldToy oldHeadless)
run() {  # one timed run of the named command
    local -n cmd=$1
    ms "${cmd[@]}"
}
for k in "${kinds[@]}"; do run "$k" >/dev/null; : >"$store.$k"; done
for ((i = 0; i < runs; ++i)); do
    for k in "${kinds[@]}"; do run "$k" >>"$store.$k"; done
done
echo "over $runs runs, wall ms, median (range):"
echo "  woodland --frames 1 in a window  $(stats <"$store.toy")"
echo "  empty SDL window                  $(stats <"$store.empty")"
echo "  woodland --headless --frames 1    $(stats <"$store.headless")"
if [[ -n $baseline ]]; then
    echo "  baseline --frames 1 in a window  $(stats <"$store.oldToy")"
    echo "  baseline --headless --frames 1    $(stats <"$store.oldHeadless")"
fi
for k in "${kinds[@]}"; do rm -f "$store.$k"; done
