#!/bin/bash
# Benchmarks of the libVLC stand-in under Wine: first picture after play and
# steady 720p playback with the CPU time of the helper and the DLL; then
# seek-bar previews of new positions through the player's preview worker.
# Exit code: 0 targets met, 1 targets missed, 3 no preview picture arrived.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}
bin="$build/x86_64/standins/vlc/dll/bin"
media="$build/x86_64/standins/vlc/dll/media"
sample="$build/x86_64/samples/sample.mp4"
[ -x "$build/x86_64/wine-run" ] && [ -f "$bin/vlc_standin_benchmark.exe" ] && [ -f "$bin/preview_benchmark.exe" ] &&
    [ -f "$sample" ] && [ -x "$build/native/standins/vlc/devurorov-vlc-helper" ] ||
    { echo "bench: build the x86_64 and native trees first" >&2; exit 1; }
# Wine's Direct3D runs its command stream on a thread that spins while it
# waits, about half a core that a real GPU driver does not cost; the
# benchmark measures the stand-in, so that thread is off for this program.
"$build/x86_64/wine-run" reg add 'HKCU\Software\Wine\AppDefaults\vlc_standin_benchmark.exe\Direct3D' \
    /v csmt /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
status=0
"$build/x86_64/wine-run" "$bin/vlc_standin_benchmark.exe" "Z:${media//\//\\}" | tr -d '\r' || status=1

# Previews: the 5 s test clip (4:3), the 12 s sample (16:9) and the grey
# ramp whose level tells the position (40 a second), at the size of a
# 180-pixel high hint. No picture at all is tried once more: under Wine
# a process start can fail for reasons of the host.
preview() {
    "$build/x86_64/wine-run" "$bin/preview_benchmark.exe" \
        "Z:${media//\//\\}\\clip.mp4" 5000 240 180 0 "Z:${sample//\//\\}" 12000 320 180 0 \
        "Z:${media//\//\\}\\ramp.mp4" 6000 240 180 40 | tr -d '\r'
}
rc=0
preview || rc=$?
if [ "$rc" -eq 3 ]; then
    echo "bench: preview: no picture arrived; once more"
    rc=0
    preview || rc=$?
fi
if [ "$rc" -eq 3 ]; then
    echo "bench: preview: FAILED: no seek-preview picture arrived through the libVLC stand-in"
    exit 3
fi
[ "$rc" -eq 0 ] || status=1

# The voice-over's film rebuild: a 5-minute film with a 5-minute narration
# on 4 cores (targets: under 60 s in all, the mix under 20 s). The media
# are made once with ffmpeg.
rebuild="$build/x86_64/wine/rebuild-bench"
mkdir -p "$rebuild"
if [ ! -f "$rebuild/film.mkv" ] || [ ! -f "$rebuild/narration.mp3" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "color=c=gray:s=160x120:r=5:d=300" \
        -f lavfi -i "aevalsrc=0.5*sin(2*PI*500*t)*(0.55+0.45*sin(2*PI*t/7)):s=48000:d=300" \
        -c:v libx264 -pix_fmt yuv420p -preset veryfast -c:a aac -ac 2 -b:a 96k -shortest "$rebuild/film.mkv"
    ffmpeg -nostdin -loglevel error -y \
        -f lavfi -i "aevalsrc=0.4*sin(2*PI*300*t)*(0.5+0.5*sin(2*PI*t/3)):s=48000:d=300" -ac 2 -c:a libmp3lame \
        -b:a 128k "$rebuild/narration.mp3"
fi
if [ -f "$bin/rebuild_benchmark.exe" ] &&
    line=$("$build/x86_64/wine-run" "$bin/rebuild_benchmark.exe" "Z:${rebuild//\//\\}" 4 | tr -d '\r') &&
    [ -n "$line" ]; then
    echo "$line" | awk '{ printf "bench: rebuild of a 5-minute film with a 5-minute narration on %s cores (%s threads): extraction %s s, film analysis %s s, voice analysis %s s, mix %s s (%s the 20 s target), mux %s s; in all %s s (%s the 60 s target)\n", $1, $2, $3, $4, $5, $6, ($6 < 20) ? "within" : "over", $7, $8, ($8 < 60) ? "within" : "over"; exit !($6 < 20 && $8 < 60) }' ||
        status=1
    rm -f "$rebuild/film_TTS.mkv" "$rebuild/film_DEVUrorovAIVoice.mp3"
else
    echo "bench: rebuild: the benchmark did not run" >&2
    status=1
fi

# From the service's ready answer to the narration handed to the narrator,
# for the same 5-minute narration (target: under 3 s).
if [ -f "$bin/narration_ready_benchmark.exe" ] && [ -f "$rebuild/narration.mp3" ] &&
    line=$("$build/x86_64/wine-run" "$bin/narration_ready_benchmark.exe" "Z:${rebuild//\//\\}" | tr -d '\r') &&
    [ -n "$line" ]; then
    echo "$line" | awk '{ printf "bench: a %s-second narration from the ready answer to the narrator: answer %s s, saved and measured %s s; in all %s s (%s the 3 s target)\n", $1, $2, $3, $4, ($4 < 3) ? "within" : "over"; exit !($4 < 3) }' ||
        status=1
else
    echo "bench: narration ready: the benchmark did not run" >&2
    status=1
fi
exit $status
