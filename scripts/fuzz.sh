#!/bin/bash
# Builds the native fuzz tree and runs its targets one after another, each
# for a bounded time on its committed seeds plus the inputs earlier runs
# found (kept in build/fuzz/work/<target>/corpus). A crash, a leak, undefined
# behaviour, an input slower than the per-input limit or a run out of memory
# fails the run; the input is kept in build/fuzz/work/<target>/artifacts.
#   fuzz.sh [-t seconds] [target...]   (default: 20 s each, every target)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}
seconds=${DEVUROROV_FUZZ_SECONDS:-20}
if [ "${1:-}" = "-t" ]; then
    seconds=$2
    shift 2
fi
selected=("$@")

"$root/scripts/build.sh" fuzz || exit 1
list="$build/fuzz/fuzz-targets.txt"

# Leaks are reported at the end of every input; UBSan stops at the first
# finding with a stack trace.
export ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

status=0
found=0
while IFS=$'\t' read -r name program; do
    if [ ${#selected[@]} -gt 0 ] && [[ ! " ${selected[*]} " =~ " $name " ]]; then
        continue
    fi
    found=$((found + 1))
    work="$build/fuzz/work/$name"
    mkdir -p "$work/corpus" "$work/artifacts"
    args=(-max_total_time="$seconds" -timeout=5 -rss_limit_mb=1024 -malloc_limit_mb=512
        -print_final_stats=1 -artifact_prefix="$work/artifacts/")
    [ -f "$root/fuzz/$name.dict" ] && args+=(-dict="$root/fuzz/$name.dict")
    seeds=()
    [ -d "$root/fuzz/corpus/$name" ] && seeds+=("$root/fuzz/corpus/$name")
    # The first folder takes new inputs; the committed seeds stay as they are.
    "$program" "${args[@]}" "$work/corpus" "${seeds[@]}" >"$work/log" 2>&1
    rc=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log" | tail -1)
    speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$work/log" | tail -1)
    if [ $rc -ne 0 ]; then
        echo "fuzz: FAILED: $name (exit $rc); the log is $work/log"
        grep -E '^(==[0-9]+==|SUMMARY|.*runtime error|artifact_prefix|Test unit written)' "$work/log" | head -20
        status=1
    else
        echo "fuzz: $name: ${runs:-?} inputs in ${seconds} s, ${speed:-?} exec/s, $(ls "$work/corpus" | wc -l) in the corpus"
    fi
done <"$list"

if [ ${#selected[@]} -gt 0 ] && [ $found -ne ${#selected[@]} ]; then
    echo "fuzz: unknown target among: ${selected[*]}" >&2
    exit 2
fi
exit $status
