#!/bin/bash
# "RUZUpdate.exe --install-user" as the player's installer runs it, from
# process start to exit under Wine with a warm prefix (target: under 1 s).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/updater_install_benchmark.exe"
updater="$build/updater/test-variant/RUZUpdate.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] && [ -f "$updater" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

read -r best median _ < <("$build/wine-run" "$bench" "Z:${updater//\//\\}" 5 | tr -d '\r')
awk -v b="$best" -v m="$median" \
    'BEGIN { printf "bench: updater --install-user: best %.0f ms, median %.0f ms (target under 1000 ms)\n", b, m }'
