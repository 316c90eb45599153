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
# Wine's Direct3D runs its command stream on a thread that spins while it
# waits, about half a core that a real GPU driver does not cost; the
# benchmark measures the stand-in, so that thread is off for this program.
"$build/x86_64/wine-run" reg add 'HKCU\Software\Wine\AppDefaults\vlc_standin_benchmark.exe\Direct3D' \
    /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
"$build/x86_64/wine-run" "$bin/vlc_standin_benchmark.exe" "Z:${media//\//\\}" | tr -d '\r'
