#!/bin/bash
# Self-update figures under Wine: verifying a 64 KiB signed manifest, and the
# helper's commit and rollback as real processes of the updater's test
# variant (from the helper's start until it ends).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/self_update_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }
"$build/wine-run" "$bench" | tr -d '\r'
