#!/bin/bash
# Painting: a 1920 x 1080 form of 300 skinned controls painted into a DIB
# with the built-in skin (best of 20 paints).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/fmx_paint_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

read -r paint_ms controls < <("$build/wine-run" "$bench" | tr -d '\r')
awk -v p="$paint_ms" -v c="$controls" \
    'BEGIN { printf "bench: 1920 x 1080 form of %d skinned controls painted in %.2f ms (target 8 ms)\n", c, p }'
