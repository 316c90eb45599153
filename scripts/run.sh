#!/bin/bash
# The run command: build the x86_64 tree and start the player under Wine on
# the built-in sample clip (with its subtitle file beside it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64

"$root/scripts/setup.sh"
"$root/scripts/build.sh" x86_64 native

player="$build/player/app/DEVUrorov.exe"
sample="$build/samples/sample.mp4"
if [ ! -f "$player" ]; then
    echo "run: the player program DEVUrorov is not built yet; only its libraries and tests exist so far."
    echo "run: the sample clip is ready at $sample"
    exit 0
fi

harness="$root/tools/wine/harness.sh"
state="$build/wine"
# Show the window on the caller's display when there is one.
if [ -n "${DISPLAY:-}" ]; then
    display=$DISPLAY
else
    "$harness" "$state" ensure
    eval "$("$harness" "$state" env)"
    display=$DISPLAY
fi
"$harness" "$state" ensure
eval "$("$harness" "$state" env)"
export WINEPREFIX WINEARCH WINEDEBUG WINEDLLOVERRIDES
# libvlc.dll is the stand-in's: it plays through Debian's libVLC in a native
# helper process.
standin="$build/standins/vlc/dll/bin"
export WINEPATH="Z:${standin//\//\\}"
DISPLAY=$display exec "$WINE" "$player" "Z:${sample//\//\\}"
