#!/bin/bash
# The render thread composing one 1920 x 1080 frame with a video picture from
# the test libVLC under Wine: the distribution of the frame times; the
# target is under 2 ms of the render thread's CPU time.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/renderer_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

"$build/wine-run" "$bench" | tr -d '\r' | while read -r frames p50 p90 p99 max cpu; do
    verdict=$(awk -v p="$cpu" 'BEGIN { print (p < 2) ? "within" : "over" }')
    echo "bench: 1920x1080 video frame over $frames frames: wall p50 $p50 ms, p90 $p90 ms, p99 $p99 ms, max $max ms; render-thread CPU $cpu ms per frame ($verdict the 2 ms target)"
done
