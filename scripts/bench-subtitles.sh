#!/bin/bash
# Speed of the subtitle readers under Wine: the subtitle of a typical
# archive (150 KiB .srt deflated beside an .nfo), a 16 MiB member, and a
# SearchSubtitles answer of 500 results read member by member. Best of
# several runs each.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/subtitle_archive_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }
"$build/wine-run" "$bench" | tr -d '\r' | sed 's/^/bench: subtitles: /'
