#!/usr/bin/env bash
# Renders the main window, the dialogs and the About box inside a Wine virtual desktop into docs/screenshots/:
# usage screenshots.sh <build folder>
# Under a Chinese locale (zh_CN.UTF-8, the default) the pictures are Chinese; under any other
# (LC_ALL=C.UTF-8 make screenshots) they are English and their names end in "-en".
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=$(realpath -m "${1:-build}")
. "$here/wine-env.sh"
# A prefix of its own, so that the demo files and settings stay out of the tests' prefix.
use_prefix "$build/shots-prefix"
use_caller_locale
suffix=-en
chinese_locale && suffix=

trap stop_wineserver_and_xvfb EXIT
start_xvfb
shots="$root/docs/screenshots"
mkdir -p "$shots"
rect_unix="$WINEPREFIX/drive_c/shot-rect.txt"

# shoot <picture> <desktop size> <driver> [arguments...]: the driver shows its window in a virtual desktop and,
# given C:\shot-rect.txt as its last argument, writes there where the window stands once it has painted.
shoot() {
    local out=$1 size=$2
    shift 2
    rm -f "$rect_unix"
    start_wineserver
    wine explorer /desktop=shot,"$size" "$@" 'C:\shot-rect.txt' >/dev/null 2>&1 &
    local desktop=$!
    local i
    for i in $(seq 100); do
        [ -s "$rect_unix" ] && break
        sleep 0.2
    done
    [ -s "$rect_unix" ] || { echo "the window for $(basename "$out") did not appear" >&2; return 1; }
    # The window paints itself after it has reported where it stands.
    sleep 1.5
    read -r x y w h <"$rect_unix"
    import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
    stop_wineserver
    wait "$desktop" 2>/dev/null || true
    echo "wrote $out"
}

driver="$build/tools/shot_driver.exe"
# SHOTS names the pictures to render again (for example "processes processes-folder"); all of them by default.
for mode in ${SHOTS:-empty rows update rename processes processes-folder about}; do
    picture=$mode size=520x420
    case $mode in
        empty|rows) picture=main-$mode ;;
        about) size=640x480 ;;
    esac
    shoot "$shots/$picture$suffix.png" "$size" "$driver" "$mode"
done
