#!/usr/bin/env bash
# Configures the build tree for $BUILD_TYPE (Release when unset) and builds: usage build.sh <build folder> [target...]
# (no target: everything).
# Prints one line; what CMake and the compilers say goes to <build folder>/build.log, and only when the build
# fails are its errors shown, without the progress lines.
set -euo pipefail
root=$(dirname "$(dirname "$(realpath "$0")")")
build=$1
shift
mkdir -p "$build"
log="$build/build.log"
type=${BUILD_TYPE:-Release}
echo "build: ${*:-everything} in $build ($type)"
configured=
[ -f "$build/CMakeCache.txt" ] && configured=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$build/CMakeCache.txt")
{
    # A tree made for another build type is configured again (the 64-bit tree inside follows), not left as it was.
    [ "$configured" = "$type" ] || cmake -S "$root" -B "$build" \
        -DCMAKE_TOOLCHAIN_FILE="$root/tools/toolchain-i686-mingw.cmake" -DCMAKE_BUILD_TYPE="$type"
    cmake --build "$build" -j"${JOBS:-$(nproc)}" ${*:+--target "$@"}
} >"$log" 2>&1 || {
    grep -Ev '^\[ *[0-9]+%\]|(Entering|Leaving) directory|^Scanning dependencies|^Consolidate compiler|^Built target|^-- ' \
        "$log" >&2 || true
    echo "build failed; all of its output is in $log" >&2
    exit 1
}
