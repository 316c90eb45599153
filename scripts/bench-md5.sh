#!/bin/bash
# MD5 throughput of the player (BCrypt under Wine) against Debian's md5sum on
# the same 256 MiB file, side by side in one run. The player's time covers
# its read-and-hash loop; md5sum's its whole run. Best of three each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/md5_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

data="$build/wine/md5-bench.bin"
mkdir -p "$(dirname "$data")"
[ -f "$data" ] && [ "$(stat -c %s "$data")" = 268435456 ] || head -c 268435456 /dev/urandom >"$data"
windows_path="Z:${data//\//\\}"

best_ref=
best_ours=
for _ in 1 2 3; do
    start=$(date +%s%N)
    ref=$(md5sum "$data" | cut -d' ' -f1)
    end=$(date +%s%N)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
    best_ref=$(awk -v t="$t" -v b="$best_ref" 'BEGIN { print (b == "" || t < b) ? t : b }')

    read -r ours t _ < <("$build/wine-run" "$bench" "$windows_path" | tr -d '\r')
    if [ "$ours" != "$ref" ]; then
        echo "bench: digest mismatch ($ours vs $ref)"
        exit 1
    fi
    best_ours=$(awk -v t="$t" -v b="$best_ours" 'BEGIN { print (b == "" || t < b) ? t : b }')
done
awk -v r="$best_ref" -v o="$best_ours" \
    'BEGIN { printf "bench: md5 of 256 MiB: md5sum %.3f s, player %.3f s; player at %.0f%% of md5sum speed\n", r, o, 100 * r / o }'
