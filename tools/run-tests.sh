#!/usr/bin/env bash
# Runs every test under Wine and a private Xvfb: usage run-tests.sh <build folder>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
. "$here/wine-env.sh"

"$here/prefix.sh" "$WINEPREFIX"
xvfb_pid=
cleanup() {
    stop_wineserver
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb
start_wineserver
start_desktop

ctest --test-dir "$build" -j "${TEST_JOBS:-$(nproc)}" --output-on-failure --timeout 600 ${CTEST_ARGS:-}
