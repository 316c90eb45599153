#!/bin/bash
# Scene layout: a scene of 2,000 controls laid out at a new viewport size and
# scale each time, as on every window resize (best and median of 400 runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/fmx_layout_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

read -r best_ms median_ms controls < <("$build/wine-run" "$bench" | tr -d '\r')
verdict=$(awk -v m="$median_ms" 'BEGIN { print (m < 1) ? "within" : "over" }')
echo "bench: layout of $controls controls at a new viewport: median $median_ms ms, best $best_ms ms ($verdict the 1 ms target)"
