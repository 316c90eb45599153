#!/bin/bash
# Benchmark of the libVLC stand-in: first picture after play and steady 720p
# playback with the CPU time of the helper and the DLL, under Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}
bin="$build/x86_64/standins/vlc/dll/bin"
media="$build/x86_64/standins/vlc/dll/media"
[ -x "$build/x86_64/wine-run" ] && [ -f "$bin/vlc_standin_benchmark.exe" ] && [ -x "$build/native/standins/vlc/devurorov-vlc-helper" ] ||
    { echo "bench: build the x86_64 and native trees first" >&2; exit 1; }
"$build/x86_64/wine-run" "$bin/vlc_standin_benchmark.exe" "Z:${media//\//\\}" | tr -d '\r'
