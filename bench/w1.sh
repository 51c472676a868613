#!/usr/bin/env bash
# Runs the W1 workload as its definition says: each mode pinned to one core, one discarded run,
# then five, and prints the median and range of CPU and wall time per frame (frames 60-659) and
# peak RSS. Mode (b) draws in a 1280x720 window; without a display it starts Xvfb, pinned to
# another core. "floor" is W1's draw handed straight to SDL with no engine (bench/w1/w1_floor.cpp):
# the renderer's own cost of (b)'s drawing, which no engine on it can go below.
#   bench/w1.sh [BUILD_DIR]            (default: build; needs the w1 and w1_floor targets built)
#   W1_CORE=3 W1_X_CORE=4 bench/w1.sh  (cores to pin to)
#   W1_MODES="a"                       (only the update-only mode; default "a b floor")
#   W1_FLAGS=--continuous              (continuous collision on; off by default)
set -euo pipefail
build=${1:-build}
bin=$build/bench/w1
floor=$build/bench/w1_floor
core=${W1_CORE:-2}
xcore=${W1_X_CORE:-3}
modes=${W1_MODES:-"a b floor"}
runs=5
[[ -x $bin ]] || { echo "w1.sh: $bin not built (cmake --build $build --target w1)" >&2; exit 1; }
[[ " $modes " != *" floor "* || -x $floor ]] || { echo "w1.sh: $floor not built (cmake --build $build --target w1_floor)" >&2; exit 1; }

xpid=
cleanup() { [[ -n $xpid ]] && kill "$xpid" 2>/dev/null || true; }
trap cleanup EXIT

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
stats() {  # median, min and max of the numbers on stdin
    sort -g | awk '{v[NR]=$1} END {printf "%.3f (%.3f-%.3f)", v[int((NR+1)/2)], v[1], v[NR]}'
}

# The modes take turns, run by run, so that a drift in the machine's speed falls on all of them.
declare -A out
command_for() {  # the program and arguments of a mode
    case $1 in
        a) echo "$bin --check ${W1_FLAGS:-}" ;;
        b) echo "$bin --check --draw ${W1_FLAGS:-}" ;;
        floor) echo "$floor" ;;
        *) echo "w1.sh: unknown mode $1 (a, b or floor)" >&2; exit 2 ;;
    esac
}
for mode in $modes; do
    command_for "$mode" >/dev/null
    if [[ $mode != a && -z ${DISPLAY:-} && -z $xpid ]]; then
        export DISPLAY=:77
        taskset -c "$xcore" Xvfb "$DISPLAY" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
        xpid=$!
        sleep 1
    fi
    out[$mode]=$(mktemp)
    taskset -c "$core" $(command_for "$mode") >/dev/null  # discarded
done
for ((i = 0; i < runs; ++i)); do
    for mode in $modes; do
        f=${out[$mode]}
        /usr/bin/time -v taskset -c "$core" $(command_for "$mode") 2>"$f.time" >>"$f"
        sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/rss_kb=\1/p' "$f.time" >>"$f.rss"
    done
done
for mode in $modes; do
    f=${out[$mode]}
    line=$(tail -1 "$f")
    if [[ $mode == floor ]]; then
        echo "W1 draw without the engine (the renderer's floor for (b)), renderer=$(echo "$line" | field renderer) over $runs runs:"
    else
        echo "W1 ($mode) $(echo "$line" | sed 's/cpu_ms.*checksum/checksum/') over $runs runs:"
    fi
    echo "  CPU per frame  $(field cpu_ms_per_frame <"$f" | stats) ms"
    echo "  wall per frame $(field wall_ms_per_frame <"$f" | stats) ms"
    echo "  peak RSS       $(field rss_kb <"$f.rss" | stats | sed "s/\.000//g") kB"
    [[ $mode == b ]] && echo "  first frame    $(field first_frame_ms <"$f" | stats) ms from launch"
    rm -f "$f" "$f.time" "$f.rss"
done
