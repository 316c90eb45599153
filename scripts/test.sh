#!/bin/bash
# The test command: set up the machine, build every tree, check the ARM64
# programs, run every test under Wine and print CTest's summary, then run
# the fuzz targets.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}
jobs=${DEVUROROV_JOBS:-$(nproc)}

"$root/scripts/setup.sh" || exit 1
"$root/scripts/build.sh" || exit 1
"$root/scripts/check-arm64.sh" "$build/aarch64/pe-files.txt" || exit 1

harness="$root/tools/wine/harness.sh"
state="$build/x86_64/wine"
trap '"$harness" "$state" stop' EXIT
echo "test: starting the Wine harness"
"$harness" "$state" ensure || exit 1

status=0
if [ -f "$build/native/CTestTestfile.cmake" ]; then
    ctest --test-dir "$build/native" -j "$jobs" --output-on-failure || status=1
fi
# A case that fails is run once more: under Wine a process start can fail
# for reasons of the host; a real fault fails both times.
ctest --test-dir "$build/x86_64" -j "$jobs" --output-on-failure --repeat until-pass:2 || status=1

# Every fuzz target for a bounded time, one after another: a crash, a leak,
# undefined behaviour or a slow input fails the run.
"$root/scripts/fuzz.sh" || status=1

# Benchmarks print their figures; a missed target never fails the run.
"$root/scripts/bench.sh" || echo "test: some benchmarks did not run"
# A missed target only prints; no seek-preview picture at all is a fault.
bench_rc=0
"$root/standins/vlc/bench.sh" || bench_rc=$?
if [ "$bench_rc" -eq 3 ]; then
    echo "test: FAILED: the seek-preview benchmark got no picture through the libVLC stand-in"
    status=1
elif [ "$bench_rc" -ne 0 ]; then
    echo "test: the libVLC stand-in benchmark did not meet its targets or did not run"
fi
exit $status
