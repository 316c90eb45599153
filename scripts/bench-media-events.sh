#!/bin/bash
# The status tick (median, 90th percentile and slowest of 1,000 ticks, 14
# panels loaded, a media playing on the fake libVLC) and the relayout of the
# two menus after a burst of ten sizes toward 1920 x 1080 (median and slowest
# of 20 bursts, from the last size to the relayout message).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/media_events_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

folder="$build/wine/media-events-bench"
mkdir -p "$folder"
read -r tick_median tick_p90 tick_max relayout_median relayout_max < <("$build/wine-run" "$bench" "Z:${folder//\//\\}" | tr -d '\r')
tick_verdict=$(awk -v m="$tick_median" 'BEGIN { print (m < 1) ? "within" : "over" }')
relayout_verdict=$(awk -v m="$relayout_max" 'BEGIN { print (m < 120) ? "within" : "over" }')
echo "bench: one status tick on the UI thread: median $tick_median ms, 90th percentile $tick_p90 ms, slowest $tick_max ms ($tick_verdict the 1 ms target)"
echo "bench: menus re-rendered after a burst of ten sizes at 1920 x 1080: median $relayout_median ms, slowest $relayout_max ms ($relayout_verdict the 120 ms target)"
