#!/usr/bin/env bash
# Runs every test under Wine and a private Xvfb: usage run-tests.sh <build folder>
# Prints one line, then the failed tests with their output in full and the summary; all that the tests print goes
# to <build folder>/test.log.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath -m "${1:-build}")
. "$here/wine-env.sh"

use_prefix "$build/wineprefix"
trap stop_wineserver_and_xvfb EXIT
start_xvfb
start_wineserver
start_desktop

log="$build/test.log"
jobs=${TEST_JOBS:-$(nproc)}
echo "test: under Wine and Xvfb, $jobs at a time; all of the output goes to $log"
rc=0
ctest --test-dir "$build" -j "$jobs" --output-on-failure --timeout 600 ${CTEST_ARGS:-} >"$log" 2>&1 || rc=$?
# A failed test's result line ("***Failed", "***Timeout", ...) and its output, up to the next test's line.
awk '/^ *[0-9]+\/[0-9]+ Test +#[0-9]+: .*\*\*\*/ { show = 1; print; next }
     /^ *[0-9]+\/[0-9]+ Test +#[0-9]+:/ || /^ *Start +[0-9]+:/ || /% tests passed/ { show = 0 }
     show' "$log"
if grep -q '% tests passed' "$log"; then
    sed -n '/% tests passed/,$p' "$log"
else
    tail -n 40 "$log"
fi
exit $rc
