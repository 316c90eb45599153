#!/bin/bash
# Speed of the folder search through the window's next-file services under
# Wine: a folder of 10,000 files, the listing alone and the whole search
# from the end of one file to the next file's open call (target 50 ms).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/next_file_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }
"$build/wine-run" "$bench" | tr -d '\r' | sed 's/^/bench: next file: /'
