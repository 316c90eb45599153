#!/bin/bash
# The benchmark programs of the x86_64 tree, run under Wine, each printing
# its figures against its target: scripts/bench.sh [name ...] (all without
# names). A benchmark that cannot run is reported and the others go on; the
# exit status is 1 when any did not run.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
[ -x "$build/wine-run" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

# name | program | folder argument (yes/no) | awk program reading each output line
# (the fields of the line as $1..$n) and printing the report.
read -r -d '' TABLE <<'TABLE'
audio-analysis|audio_analysis_benchmark|no|{ printf "bench: spectrum of 48 kHz stereo in blocks of %s frames: %s%% of one core (%s the 2%% target)\n", $1, $2, ($2 < 2) ? "within" : "over" }
fmx-layout|fmx_layout_benchmark|no|{ printf "bench: layout of %s controls at a new viewport: median %s ms, best %s ms (%s the 1 ms target)\n", $3, $2, $1, ($2 < 1) ? "within" : "over" }
fmx-paint|fmx_paint_benchmark|no|{ printf "bench: 1920 x 1080 form of %d skinned controls painted in %.2f ms (target 8 ms)\n", $2, $1 }
fmx-scene|fmx_scene_benchmark|no|{ printf "bench: 1920 x 1080 form scene of %s controls rendered to pixels: median %s ms, best %s ms (%s the 8 ms target); the painters alone on the same controls: median %s ms, best %s ms; the scene at %sx the painters (%s the 1.3x target)\n", $3, $2, $1, ($2 < 8) ? "within" : "over", $5, $4, $6, ($6 <= 1.3) ? "within" : "over" }
fmx-load|fmx_load_benchmark|yes|{ printf "bench: form of %d controls and %d images: load and free %.2f ms (target 20 ms), reading its bytes %.2f ms\n", $3, $4, $2, $1 }
ini|ini_benchmark|yes|{ printf "bench: INI of %s bytes, %s keys: read %s ms, read and parse %s ms; %sx the read (%s the 3x target)\n", $1, $2, $3, $4, $5, ($5 <= 3) ? "within" : "over" }
media-events|media_events_benchmark|yes|{ printf "bench: one status tick on the UI thread (14 panels, a media playing): median %s ms, 90th percentile %s ms, slowest %s ms (%s the 1 ms target)\n", $1, $2, $3, ($1 < 1) ? "within" : "over"; printf "bench: both menus re-rendered after a burst of ten sizes at 1920 x 1080: median %s ms, slowest %s ms (%s the 120 ms target)\n", $4, $5, ($5 < 120) ? "within" : "over" }
overlay|overlay_benchmark|yes|{ printf "bench: one changed 1280 x 120 overlay panel rendered and uploaded: median %s ms, best %s ms (%s the 1 ms target); of the median, layout and painting %s ms, copy and upload %s ms; the panel painted alone: median %s ms; the update at %sx the painting (%s the 1.5x target)\n", $2, $1, ($2 < 1) ? "within" : "over", $3, $4, $5, $6, ($6 <= 1.5) ? "within" : "over" }
overlay-input|overlay_input_benchmark|yes|{ printf "bench: one mouse move over the seek bar at 1920 x 1080 (12 layer hit tests, hover steps, the hint): median %s ms, 90th percentile %s ms, slowest %s ms (%s the 0.5 ms target)\n", $1, $2, $3, ($1 < 0.5) ? "within" : "over" }
renderer|renderer_benchmark|no|{ printf "bench: 1920x1080 video frame over %s frames: wall p50 %s ms, p90 %s ms, p99 %s ms, max %s ms; render-thread CPU %s ms per frame (%s the 2 ms target); without a new picture (no wait for the decoder device) %s ms; a bare clear and Present of the same swap chain %s ms; the composition at %sx the bare frame (%s the 1.3x target)\n", $1, $2, $3, $4, $5, $6, ($6 < 2) ? "within" : "over", $7, $8, $9, ($9 <= 1.3) ? "within" : "over" }
subtitles|subtitle_archive_benchmark|no|{ print "bench: subtitles: " $0 }
subtitle-services|subtitle_services_benchmark|yes|{ print }
self-update|self_update_benchmark|no|{ print "bench: self-update: " $0 }
update-check|updater_shell_benchmark|no|{ print "bench: update check: " $0 }
context-menus|context_menu_benchmark|no|{ printf "bench: context menu from the right click to its tracking: median %s ms (%s the 30 ms target); 500-row combo list opened and painted: median %s ms (%s the 30 ms target)\n", $1, ($1 < 30) ? "within" : "over", $2, ($2 < 30) ? "within" : "over" }
shell|shell_benchmark|yes|{ printf "bench: the overlay refresh on the UI thread in full screen: median %s ms (%s the 1 ms target); OSD text until its bubble is ready: median %s ms (%s the 16 ms target); the first show of the settings window %s ms (%s the 200 ms target)\n", $1, ($1 < 1) ? "within" : "over", $2, ($2 < 16) ? "within" : "over", $3, ($3 < 200) ? "within" : "over"; printf "bench: a full-screen switch to the first frame at screen size: median %s ms (%s the 200 ms target); a key to the first frame of the menus sliding in: median %s ms (%s the 50 ms target); a state query answered to another process: median %s ms (%s the 5 ms target)\n", $4, ($4 >= 0 && $4 < 200) ? "within" : "over", $5, ($5 >= 0 && $5 < 50) ? "within" : "over", $6, ($6 >= 0 && $6 < 5) ? "within" : "over"; printf "bench: F12 to a 1280 x 720 JPEG on disk: median %s ms (%s the 150 ms target); an interface-language switch translating and laying out every panel: median %s ms (%s the 150 ms target)\n", $7, ($7 >= 0 && $7 < 150) ? "within" : "over", $8, ($8 >= 0 && $8 < 150) ? "within" : "over" }
next-file|next_file_benchmark|yes|{ print "bench: next file: " $0 }
playlist|playlist_benchmark|yes|{ printf "bench: a .pls of 10,000 files loaded and shown: best %s ms, median %s ms (%s the 1000 ms target)\n", $1, $2, ($2 < 1000) ? "within" : "over"; printf "bench: list panel refresh with 10,000 rows on the UI thread: median %s ms, slowest %s ms (%s the 20 ms target)\n", $3, $4, ($3 < 20) ? "within" : "over"; printf "bench: list panel painted with 20 rows %s ms, with 10,000 rows %s ms: %.3f ms more (%s the 2 ms target)\n", $5, $6, $6 - $5, ($6 - $5 <= 2) ? "within" : "over" }
voiceover|voiceover_benchmark|no|{ printf "bench: voice-over share of a status tick (1,500 translations, 20 tracks): median %s ms, worst %s ms (%s the 0.2 ms target); 200 queued updates applied to the settings form: median %s ms, worst %s ms (%s the 5 ms target)\n", $1, $2, ($1 < 0.2) ? "within" : "over", $3, $4, ($3 < 5) ? "within" : "over" }
network-sources|network_sources_benchmark|yes|{ printf "bench: a cached list of 2,000 radio stations from the request to the list panel painted: median %s ms, slowest %s ms (%s the 100 ms target); the Open-URL dialog from its call to the window shown and painted: median %s ms, slowest %s ms (%s the 150 ms target)\n", $1, $2, ($1 < 100) ? "within" : "over", $3, $4, ($3 < 150) ? "within" : "over" }
voiceover-poll|voiceover_poll_benchmark|no|{ printf "bench: voice-over status poll against the loopback links page: median %s ms, worst %s ms (%s the 30 ms target); a settings tick between polls: median %s ms, worst %s ms (%s the 0.1 ms target)\n", $1, $2, ($1 < 30) ? "within" : "over", $3, $4, ($3 < 0.1) ? "within" : "over" }
password-files|password_files_benchmark|yes|{ m = $1; for (i = 2; i <= 4; ++i) if ($i > m) m = $i; printf "bench: 2 GiB file, median ms: trailer form lock %s, unlock %s; AVI form lock %s, unlock %s (%s the 20 ms target)\n", $1, $2, $3, $4, (m < 20) ? "within" : "over" }
TABLE

windows_path() { echo "Z:${1//\//\\}"; }
best() { awk -v t="$1" -v b="$2" 'BEGIN { print (b == "" || t < b) ? t : b }'; }

# One row of the table.
run_row() {
    local name=$1 program=$2 folder=$3 report=$4
    local bench="$build/benchmarks/$program.exe"
    [ -f "$bench" ] || { echo "bench: $name: $program is not built" >&2; return 1; }
    local args=()
    if [ "$folder" = yes ]; then
        mkdir -p "$build/wine/$name-bench"
        args=("$(windows_path "$build/wine/$name-bench")")
    fi
    "$build/wine-run" "$bench" "${args[@]}" | tr -d '\r' | awk "$report"
}

# MD5 of the same 256 MiB file against Debian's md5sum, best of three each.
# The player's time covers its read-and-hash loop; md5sum's its whole run.
run_md5() {
    local bench="$build/benchmarks/md5_benchmark.exe"
    [ -f "$bench" ] || { echo "bench: md5: md5_benchmark is not built" >&2; return 1; }
    local data="$build/wine/md5-bench.bin"
    mkdir -p "$(dirname "$data")"
    [ -f "$data" ] && [ "$(stat -c %s "$data")" = 268435456 ] || head -c 268435456 /dev/urandom >"$data"
    local best_ref= best_ours= start end t ref ours
    for _ in 1 2 3; do
        start=$(date +%s%N)
        ref=$(md5sum "$data" | cut -d' ' -f1)
        end=$(date +%s%N)
        t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", (b - a) / 1e9 }')
        best_ref=$(best "$t" "$best_ref")
        read -r ours t _ < <("$build/wine-run" "$bench" "$(windows_path "$data")" | tr -d '\r')
        [ "$ours" = "$ref" ] || { echo "bench: md5: digest mismatch ($ours vs $ref)" >&2; return 1; }
        best_ours=$(best "$t" "$best_ours")
    done
    awk -v r="$best_ref" -v o="$best_ours" \
        'BEGIN { printf "bench: md5 of 256 MiB: md5sum %.3f s, player %.3f s; player at %.0f%% of md5sum speed\n", r, o, 100 * r / o }'
}

# A 64 MiB loopback download by the player's HTTP executor against curl
# fetching the same body from the same server (inside the benchmark
# program), best of three each; a plain synchronous WinHTTP loop too.
run_http() (
    set -e
    local bench="$build/benchmarks/http_benchmark.exe"
    [ -f "$bench" ] || { echo "bench: http: http_benchmark is not built" >&2; exit 1; }
    command -v curl >/dev/null || { echo "bench: curl is missing (scripts/setup.sh installs it)" >&2; exit 1; }
    local size=67108864
    coproc BENCH { "$build/wine-run" "$bench" 2>&1; }
    trap 'kill "$BENCH_PID" 2>/dev/null || true' EXIT
    answer=
    line() {
        read -r -t 120 answer <&"${BENCH[0]}" || { echo "bench: http: no answer from the program" >&2; exit 1; }
        answer=${answer%$'\r'}
    }
    line
    read -r word port <<<"$answer"
    [ "$word" = port ] || { echo "bench: http: unexpected start: $word $port" >&2; exit 1; }
    fetch() {
        echo "$1" >&"${BENCH[1]}"
        line
        read -r got t <<<"$answer"
        [ "$got" = "$size" ] || { echo "bench: http: the $1 fetch failed: $got $t" >&2; exit 1; }
    }
    local best_ref= best_ours= best_raw=
    for _ in 1 2 3; do
        read -r got t < <(curl --noproxy '*' -s -o /dev/null -w '%{size_download} %{time_total}\n' \
            "http://127.0.0.1:$port/body.bin")
        [ "$got" = "$size" ] || { echo "bench: http: curl received $got bytes" >&2; exit 1; }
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
        'BEGIN { printf "bench: 64 MiB over loopback: curl %.3f s, player %.3f s, plain WinHTTP %.3f s; player at %.0f%% of curl speed (plain WinHTTP at %.0f%%); player at %.2fx the plain WinHTTP loop'"'"'s speed (%s the 0.8x target)\n", r, o, w, 100 * r / o, 100 * r / w, w / o, (w / o >= 0.8) ? "within" : "under" }'
)

# "RUZUpdate.exe --install-user" as the player's installer runs it, from
# process start to exit with a warm prefix (target: under 1 s).
run_updater_install() {
    local bench="$build/benchmarks/updater_install_benchmark.exe"
    local updater="$build/updater/test-variant/RUZUpdate.exe"
    [ -f "$bench" ] && [ -f "$updater" ] || { echo "bench: updater-install: not built" >&2; return 1; }
    local best median
    read -r best median _ < <("$build/wine-run" "$bench" "$(windows_path "$updater")" 5 | tr -d '\r')
    [ -n "$median" ] || return 1
    awk -v b="$best" -v m="$median" \
        'BEGIN { printf "bench: updater --install-user: best %.0f ms, median %.0f ms (target under 1000 ms)\n", b, m }'
}

# The player closed with WM_CLOSE after five starts on the sample clip with
# the libVLC stand-in: median and worst time to the end of the process.
run_player_close() {
    local bench="$build/player/app/player_program_e2e_tests.exe"
    [ -f "$bench" ] || { echo "bench: player-close: player_program_e2e_tests is not built" >&2; return 1; }
    "$build/wine-run" "$bench" --close-benchmark 2>/dev/null | tr -d '\r' | grep '^bench:'
}

# The narrator after ten precise seeks of the film through the libVLC
# stand-in: median and worst time until it is within 300 ms of the film.
run_narrator_keeping() {
    local bench="$build/standins/vlc/dll/bin/narrator_keeping_benchmark.exe"
    [ -f "$bench" ] || { echo "bench: narrator-keeping: narrator_keeping_benchmark is not built" >&2; return 1; }
    local median worst
    read -r median worst _ < <("$build/wine-run" "$bench" | tr -d '\r')
    [ -n "$worst" ] || return 1
    awk -v m="$median" -v w="$worst" \
        'BEGIN { if (m < 0) { print "bench: narrator keeping step: a seek was not kept up with inside 5 s (over the 1000 ms target)"; exit }
                 printf "bench: narrator within 300 ms of the film after a seek: median %s ms, worst %s ms over ten seeks (%s the 1000 ms target)\n", m, w, (m < 1000) ? "within" : "over" }'
}

names=("$@")
if [ ${#names[@]} -eq 0 ]; then
    names=(md5 http updater-install player-close narrator-keeping)
    while IFS='|' read -r name _; do names+=("$name"); done <<<"$TABLE"
fi
status=0
for wanted in "${names[@]}"; do
    case "$wanted" in
    md5) run_md5 || { echo "bench: md5 did not run"; status=1; } ;;
    http) run_http || { echo "bench: http did not run"; status=1; } ;;
    updater-install) run_updater_install || { echo "bench: updater-install did not run"; status=1; } ;;
    player-close) run_player_close || { echo "bench: player-close did not run"; status=1; } ;;
    narrator-keeping) run_narrator_keeping || { echo "bench: narrator-keeping did not run"; status=1; } ;;
    *)
        row=$(grep "^$wanted|" <<<"$TABLE") || { echo "bench: no benchmark named $wanted" >&2; status=1; continue; }
        IFS='|' read -r name program folder report <<<"$row"
        run_row "$name" "$program" "$folder" "$report" || { echo "bench: $name did not run"; status=1; }
        ;;
    esac
done
exit $status
