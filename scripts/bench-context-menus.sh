#!/bin/bash
# Context menus: a right click's menu with 40 tracks, 30 flagged search
# results, 36 languages and 10 recent files built up to its tracking, and a
# 500-row combo list opened, painted and closed (medians of 30 rounds).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}/x86_64
bench="$build/benchmarks/context_menu_benchmark.exe"
[ -x "$build/wine-run" ] && [ -f "$bench" ] || { echo "bench: build the x86_64 tree first" >&2; exit 1; }

read -r menu_ms combo_ms < <("$build/wine-run" "$bench" | tr -d '\r')
verdict() { awk -v m="$1" 'BEGIN { print (m < 30) ? "within" : "over" }'; }
echo "bench: context menu from the right click to its tracking: median $menu_ms ms ($(verdict "$menu_ms") the 30 ms target); 500-row combo list opened and painted: median $combo_ms ms ($(verdict "$combo_ms") the 30 ms target)"
