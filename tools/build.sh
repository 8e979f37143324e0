#!/usr/bin/env bash
# Configures the build tree once and builds: usage build.sh <build folder> [target...] (no target: everything).
# Prints one line; what CMake and the compilers say goes to <build folder>/build.log, and only when the build
# fails are its errors shown, without the progress lines.
set -euo pipefail
root=$(dirname "$(dirname "$(realpath "$0")")")
build=$1
shift
mkdir -p "$build"
log="$build/build.log"
echo "build: ${*:-everything} in $build"
{
    [ -f "$build/CMakeCache.txt" ] || cmake -S "$root" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/tools/toolchain-i686-mingw.cmake" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}"
    cmake --build "$build" -j"${JOBS:-$(nproc)}" ${*:+--target "$@"}
} >"$log" 2>&1 || {
    grep -Ev '^\[ *[0-9]+%\]|(Entering|Leaving) directory|^Scanning dependencies|^Consolidate compiler|^Built target|^-- ' \
        "$log" >&2 || true
    echo "build failed; all of its output is in $log" >&2
    exit 1
}
