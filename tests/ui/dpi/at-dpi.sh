#!/usr/bin/env bash
# Runs a test program in a Wine prefix of its own whose screen has the given pixels per inch:
# usage at-dpi.sh <wine-run> <build folder> <dpi> <program> [arguments...]
# Wine reads the DPI for the whole prefix when a program starts, so one test cannot have a DPI of its own in the
# prefix that the other tests share. The prefix is made once and kept; its server ends with the run. It gets a display
# of its own as well: its windows would otherwise take the foreground and the keys from the other tests' windows.
set -euo pipefail
wine_run=$1
build=$2
dpi=$3
shift 3
. "$(dirname "$(realpath "$0")")/../../../tools/wine-env.sh"
use_prefix "$build/wineprefix-${dpi}dpi"
trap stop_wineserver_and_xvfb EXIT INT TERM
start_xvfb
# Should the run be killed, the server still ends half a minute after its last program.
wineserver -p30 >/dev/null 2>&1 </dev/null &
wait $! 2>/dev/null || true
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1 </dev/null
"$wine_run" "$@"
