#!/usr/bin/env bash
# Creates the Wine prefix of a build tree once: usage prefix.sh <prefix folder>
set -euo pipefail
prefix=$(realpath -m "$1")
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LC_ALL=zh_CN.UTF-8
[ -f "$prefix/system.reg" ] && [ -f "$prefix/.trivalen-ready" ] && exit 0
echo "creating Wine prefix $prefix"
mkdir -p "$prefix"
wineboot -i >/dev/null 2>&1 </dev/null
# The dialogs' font; without a mapping Wine falls back to a face without Chinese glyphs.
for face in 宋体 SimSun "MS Shell Dlg" "MS Shell Dlg 2"; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' \
        /v "$face" /d "WenQuanYi Zen Hei" /f >/dev/null 2>&1 </dev/null
done
wineserver -w
touch "$prefix/.trivalen-ready"
