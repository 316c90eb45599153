#!/bin/bash
# Configures and builds the trees: x86_64 (run under Wine), ARM64 (build
# only), the native stand-in parts when there are any and the native fuzz
# targets.
#   build.sh [x86_64] [aarch64] [native] [fuzz]   (default: all)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DEVUROROV_BUILD_DIR:-$root/build}
jobs=${DEVUROROV_JOBS:-$(nproc)}
trees=("$@")
[ ${#trees[@]} -gt 0 ] || trees=(x86_64 aarch64 native fuzz)

configure() {
    local dir=$1
    shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@" >"$dir.configure.log" 2>&1 ||
            { cat "$dir.configure.log"; return 1; }
    fi
}

mkdir -p "$build"
for tree in "${trees[@]}"; do
    case "$tree" in
    x86_64)
        configure "$build/x86_64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-x86_64.cmake"
        ;;
    aarch64)
        configure "$build/aarch64" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/zig-aarch64.cmake"
        ;;
    native)
        [ -f "$root/standins/CMakeLists.txt" ] || continue
        configure "$build/native"
        ;;
    fuzz)
        configure "$build/fuzz" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/clang-fuzz.cmake"
        ;;
    *)
        echo "build: unknown tree $tree" >&2
        exit 2
        ;;
    esac
    echo "build: $tree"
    cmake --build "$build/$tree" -j "$jobs"
done
