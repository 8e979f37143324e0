#!/usr/bin/env bash
# Renders the main window and the dialogs inside a Wine virtual desktop into docs/screenshots/: usage screenshots.sh <build folder>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=${1:-build}
. "$here/wine-env.sh"
# A prefix of its own, so that the demo files and settings stay out of the tests' prefix.
export WINEPREFIX="$build/shots-prefix"
"$here/prefix.sh" "$WINEPREFIX"

xvfb_pid=
cleanup() {
    stop_wineserver
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb
mkdir -p "$root/docs/screenshots"
rect_unix="$WINEPREFIX/drive_c/shot-rect.txt"

shoot() {
    local mode=$1 out=$2
    rm -f "$rect_unix"
    start_wineserver
    wine explorer /desktop=shot,520x420 "$build/tools/shot_driver.exe" "$mode" 'C:\shot-rect.txt' >/dev/null 2>&1 &
    local desktop=$!
    local i
    for i in $(seq 100); do
        [ -s "$rect_unix" ] && break
        sleep 0.2
    done
    [ -s "$rect_unix" ] || { echo "the main window did not appear" >&2; return 1; }
    sleep 1.5
    read -r x y w h <"$rect_unix"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
    stop_wineserver
    wait "$desktop" 2>/dev/null || true
    echo "wrote $out"
}

shoot empty "$root/docs/screenshots/main-empty.png"
shoot rows "$root/docs/screenshots/main-rows.png"
shoot update "$root/docs/screenshots/update.png"
shoot rename "$root/docs/screenshots/rename.png"
shoot processes "$root/docs/screenshots/processes.png"
