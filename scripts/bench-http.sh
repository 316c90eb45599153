#!/bin/bash
# Loopback download speed of the player's HTTP executor (WinHTTP under Wine)
# against Debian's curl fetching the same 64 MiB body from the same server
# (which runs inside the benchmark program), side by side in one run. Each
# time covers one whole request. Best of three each. A plain synchronous
# WinHTTP loop is timed too: the most any WinHTTP client gets here.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/http_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }
command -v curl >/dev/null || { echo "bench: curl is missing (scripts/setup.sh installs it)" >&2; exit 1; }
size=67108864

coproc BENCH { "$build/wine-run" "$bench" 2>&1; }
trap 'kill "$BENCH_PID" 2>/dev/null || true' EXIT
# One line of the benchmark program into "answer".
answer=
line() {
    read -r -t 120 answer <&"${BENCH[0]}" || { echo "bench: no answer from the benchmark program" >&2; exit 1; }
    answer=${answer%$'\r'}
}
line
read -r word port <<<"$answer"
[ "$word" = port ] || { echo "bench: unexpected start: $word $port" >&2; exit 1; }

best() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t < b) ? t : b }'; }
best_ref=
best_ours=
best_raw=
fetch() {
    echo "$1" >&"${BENCH[1]}"
    line
    read -r got t <<<"$answer"
    [ "$got" = "$size" ] || { echo "bench: the $1 fetch failed: $got $t" >&2; exit 1; }
}
for _ in 1 2 3; do
    read -r got t < <(curl --noproxy '*' -s -o /dev/null -w '%{size_download} %{time_total}\n' \
        "http://127.0.0.1:$port/body.bin")
    [ "$got" = "$size" ] || { echo "bench: curl received $got bytes" >&2; exit 1; }
    best_ref=$(best "$t" "$best_ref")

    fetch fetch
    best_ours=$(best "$t" "$best_ours")
    fetch winhttp
    best_raw=$(best "$t" "$best_raw")
done
echo quit >&"${BENCH[1]}"
wait "$BENCH_PID" || true
trap - EXIT
awk -v r="$best_ref" -v o="$best_ours" -v w="$best_raw" \
    'BEGIN { printf "bench: 64 MiB over loopback: curl %.3f s, player %.3f s, plain WinHTTP %.3f s; player at %.0f%% of curl speed (plain WinHTTP at %.0f%%)\n", r, o, w, 100 * r / o, 100 * r / w }'
