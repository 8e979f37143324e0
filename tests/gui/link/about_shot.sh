#!/usr/bin/env bash
# Renders trivalen.exe's About box inside a Wine virtual desktop into docs/screenshots/about.png, or
# about-en.png under a locale of another code page than 936: usage about_shot.sh <build folder>
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(realpath "$here/../../..")
build=${1:-build}
. "$root/tools/wine-env.sh"
export WINEPREFIX="$build/shots-prefix"
"$root/tools/prefix.sh" "$WINEPREFIX"
use_caller_locale
out="$root/docs/screenshots/about-en.png"
chinese_locale && out="$root/docs/screenshots/about.png"

xvfb_pid=
cleanup() {
    stop_wineserver
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
}
trap cleanup EXIT
start_xvfb
start_wineserver
mkdir -p "$root/docs/screenshots"
rect_unix="$WINEPREFIX/drive_c/about-rect.txt"
rm -f "$rect_unix"
wine explorer /desktop=shot,640x480 "$build/tests/bin/about_shot_driver.exe" \
    "$(winepath -w "$build/trivalen.exe")" 'C:\about-rect.txt' >/dev/null 2>&1 &
desktop=$!
for i in $(seq 100); do
    [ -s "$rect_unix" ] && break
    sleep 0.2
done
[ -s "$rect_unix" ] || { echo "the About box did not appear" >&2; exit 1; }
# The box paints itself after it has reported where it stands.
sleep 1.5
read -r x y w h <"$rect_unix"
import -window root -crop "${w}x${h}+${x}+${y}" +repage "$out"
stop_wineserver
wait "$desktop" 2>/dev/null || true
echo "wrote $out"
