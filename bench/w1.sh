#!/usr/bin/env bash
# Runs the W1 workload as its definition says: each mode pinned to one core, one discarded run,
# then five, and prints the median and range of CPU and wall time per frame (frames 60-659) and
# peak RSS. Mode (b) draws in a 1280x720 window; without a display it starts Xvfb, pinned to
# another core.
#   bench/w1.sh [BUILD_DIR]            (default: build; needs the w1 target built)
#   W1_CORE=3 W1_X_CORE=4 bench/w1.sh  (cores to pin to)
#   W1_MODES="a"                       (only the update-only mode)
#   W1_FLAGS=--continuous              (continuous collision on; off by default)
set -euo pipefail
build=${1:-build}
bin=$build/bench/w1
core=${W1_CORE:-2}
xcore=${W1_X_CORE:-3}
modes=${W1_MODES:-"a b"}
runs=5
[[ -x $bin ]] || { echo "w1.sh: $bin not built (cmake --build $build --target w1)" >&2; exit 1; }

xpid=
cleanup() { [[ -n $xpid ]] && kill "$xpid" 2>/dev/null || true; }
trap cleanup EXIT

field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
stats() {  # median, min and max of the numbers on stdin
    sort -g | awk '{v[NR]=$1} END {printf "%.3f (%.3f-%.3f)", v[int((NR+1)/2)], v[1], v[NR]}'
}

for mode in $modes; do
    args=(--check ${W1_FLAGS:-})
    if [[ $mode == b ]]; then
        args+=(--draw)
        if [[ -z ${DISPLAY:-} && -z $xpid ]]; then
            export DISPLAY=:77
            taskset -c "$xcore" Xvfb "$DISPLAY" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
            xpid=$!
            sleep 1
        fi
    fi
    out=$(mktemp)
    taskset -c "$core" "$bin" "${args[@]}" >/dev/null  # discarded
    for ((i = 0; i < runs; ++i)); do
        /usr/bin/time -v taskset -c "$core" "$bin" "${args[@]}" 2>"$out.time" >>"$out"
        sed -n 's/.*Maximum resident set size (kbytes): \([0-9]*\)/rss_kb=\1/p' "$out.time" >>"$out.rss"
    done
    line=$(tail -1 "$out")
    echo "W1 ($mode) $(echo "$line" | sed 's/cpu_ms.*checksum/checksum/') over $runs runs:"
    echo "  CPU per frame  $(field cpu_ms_per_frame <"$out" | stats) ms"
    echo "  wall per frame $(field wall_ms_per_frame <"$out" | stats) ms"
    echo "  peak RSS       $(field rss_kb <"$out.rss" | stats | sed "s/\.000//g") kB"
    [[ $mode == b ]] && echo "  first frame    $(field first_frame_ms <"$out" | stats) ms from launch"
    rm -f "$out" "$out.time" "$out.rss"
done
