#!/bin/bash
# Reading and parsing a 1 MiB settings file of 10,000 keys against reading
# its bytes alone, in the same program under Wine; the target is at most 3x.
# Best of many runs each, on the warm file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/ini_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

folder="$build/wine/ini-bench"
mkdir -p "$folder"
windows_folder="Z:${folder//\//\\}"

read -r bytes keys read_ms parse_ms ratio < <("$build/wine-run" "$bench" "$windows_folder" | tr -d '\r')
verdict=$(awk -v r="$ratio" 'BEGIN { print (r <= 3) ? "within" : "over" }')
echo "bench: INI of $bytes bytes, $keys keys: read $read_ms ms, read and parse $parse_ms ms; ${ratio}x the read ($verdict the 3x target)"
