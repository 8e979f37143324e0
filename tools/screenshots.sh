#!/usr/bin/env bash
# Renders the main window and the dialogs inside a Wine virtual desktop into docs/screenshots/: usage screenshots.sh <build folder>
# Under a locale of code page 936 (zh_CN.UTF-8, the default) the pictures are Chinese; under any other
# (LC_ALL=C.UTF-8 make screenshots) they are English and their names end in "-en".
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=${1:-build}
. "$here/wine-env.sh"
# A prefix of its own, so that the demo files and settings stay out of the tests' prefix.
export WINEPREFIX="$build/shots-prefix"
"$here/prefix.sh" "$WINEPREFIX"
use_caller_locale
suffix=-en
chinese_locale && suffix=
dialog_font="DejaVu Sans"
chinese_locale && dialog_font="WenQuanYi Zen Hei"

xvfb_pid=
cleanup() {
    stop_wineserver
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb
# The English dialogs use the system's dialog font. The prefix maps it to the Chinese face for the Chinese
# texts of the system's own dialogs; for the English pictures a Latin face, since Wine's Tahoma is barely
# legible at that size without smoothing.
start_wineserver
for face in "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$face" /d "$dialog_font" /f >/dev/null 2>&1 </dev/null
done
stop_wineserver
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

shoot empty "$root/docs/screenshots/main-empty$suffix.png"
shoot rows "$root/docs/screenshots/main-rows$suffix.png"
shoot update "$root/docs/screenshots/update$suffix.png"
shoot rename "$root/docs/screenshots/rename$suffix.png"
shoot processes "$root/docs/screenshots/processes$suffix.png"
stop_wineserver
if [ -x "$build/tests/bin/about_shot_driver.exe" ]; then
    "$root/tests/gui/link/about_shot.sh" "$build"
fi
