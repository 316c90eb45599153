#!/bin/bash
# Checks that every program of the ARM64 tree is an ARM64 PE file.
set -euo pipefail
list=${1:?pe-files.txt of the ARM64 build}
status=0
count=0
while IFS= read -r file; do
    [ -n "$file" ] || continue
    if [ ! -f "$file" ]; then
        echo "arm64: MISSING $file"
        status=1
        continue
    fi
    pe=$(od -An -tu4 -j60 -N4 "$file" | tr -d ' ')
    machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$file" | tr -d ' ')
    if [ "$machine" = "aa64" ]; then
        echo "arm64: ok $(basename "$file") (machine 0xAA64)"
        count=$((count + 1))
    else
        echo "arm64: WRONG $(basename "$file") (machine 0x$machine)"
        status=1
    fi
done <"$list"
echo "arm64: $count PE files checked"
exit $status
