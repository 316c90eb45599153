#!/bin/bash
# Scene rendering: a 1920 x 1080 form scene of 300 skinned controls rendered
# into premultiplied pixels, as for an overlay panel (best and median of 20).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/fmx_scene_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

read -r best_ms median_ms controls < <("$build/wine-run" "$bench" | tr -d '\r')
verdict=$(awk -v m="$median_ms" 'BEGIN { print (m < 8) ? "within" : "over" }')
echo "bench: 1920 x 1080 form scene of $controls controls rendered to pixels: median $median_ms ms, best $best_ms ms ($verdict the 8 ms target)"
