#!/bin/bash
# The player's close time: five starts of DEVUrorov.exe on the sample clip
# with the libVLC stand-in, each closed with WM_CLOSE; prints the median and
# the worst time from WM_CLOSE to the end of the process.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/player/app/player_program_e2e_tests.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }
"$build/wine-run" "$bench" --close-benchmark | tr -d '\r'
