#!/bin/bash
# The spectrum analyser on a 48 kHz stereo stream under Wine: the share of one
# core that analysing it in real time takes, for three block sizes; the
# target is under 2%.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/audio_analysis_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

"$build/wine-run" "$bench" | tr -d '\r' | while read -r frames percent; do
    verdict=$(awk -v p="$percent" 'BEGIN { print (p < 2) ? "within" : "over" }')
    echo "bench: spectrum of 48 kHz stereo in blocks of $frames frames: $percent% of one core ($verdict the 2% target)"
done
