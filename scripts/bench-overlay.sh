#!/bin/bash
# Overlay refresh: one changed 1280 x 120 panel of a dozen buttons laid out,
# painted into pixels and uploaded into its Direct3D 11 texture (best and
# median of 50 rounds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/overlay_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

folder="$build/wine/overlay-bench"
mkdir -p "$folder"
read -r best_ms median_ms render_ms upload_ms < <("$build/wine-run" "$bench" "Z:${folder//\//\\}" | tr -d '\r')
verdict=$(awk -v m="$median_ms" 'BEGIN { print (m < 1) ? "within" : "over" }')
echo "bench: one changed 1280 x 120 overlay panel rendered and uploaded: median $median_ms ms, best $best_ms ms ($verdict the 1 ms target); of the median, layout and painting $render_ms ms, copy and upload $upload_ms ms"
