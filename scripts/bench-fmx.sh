#!/bin/bash
# Form loading: a generated form of 2,000 controls and 50 small PNG images
# loaded and freed with the Windows toolkit services (best of seven runs),
# beside the time to read the same file's bytes alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/fmx_load_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

folder="$build/wine/fmx-bench"
mkdir -p "$folder"
read -r read_ms load_ms controls images < <("$build/wine-run" "$bench" "Z:${folder//\//\\}" | tr -d '\r')
awk -v r="$read_ms" -v l="$load_ms" -v c="$controls" -v i="$images" \
    'BEGIN { printf "bench: form of %d controls and %d images: load and free %.2f ms (target 20 ms), reading its bytes %.2f ms\n", c, i, l, r }'
