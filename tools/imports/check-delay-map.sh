#!/usr/bin/env bash
# Checks the delay-loaded imports of an executable from its link map: each one is named by an allow-list, and no call
# stub of a delay-load library was dropped by the linker (its pointer would then lead nowhere).
# Usage: check-delay-map.sh <link map> <allow-list>...
set -euo pipefail
map=$1
shift

allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$@" | awk '{print toupper($1), $2}' | sort -u)
# "lib<dll>_delay.a(<member>)" and, on the next line, the reference that took the member in: "(symbol)".
delayed=$(awk '/^Archive member included/ { on = 1; next } /^(Discarded input|Memory Configuration)/ { on = 0 }
    on && /^[^ \t]/ && match($0, /lib[a-z0-9]+_delay\.a\([^)]*_s[0-9]+\.o\)/) {
        dll = substr($0, RSTART + 3); sub(/_delay\.a.*/, "", dll); want = 1; next }
    on && want && match($0, /\([^()]+\)$/) {
        sym = substr($0, RSTART + 1, RLENGTH - 2); sub(/^_?_imp_/, "", sym); sub(/^_/, "", sym); sub(/@[0-9]+$/, "", sym)
        print toupper(dll) ".DLL", sym; want = 0 }' "$map" | sort -u)
[ -n "$delayed" ] || { echo "no delay-loaded import read from $map"; exit 1; }

rc=0
bad=$(comm -23 <(echo "$delayed") <(echo "$allowed"))
if [ -n "$bad" ]; then
    while read -r line; do echo "not allowed: $line (delay-loaded)"; done <<<"$bad"
    rc=1
fi
dropped=$(sed -n '/^Discarded input sections/,/^Memory Configuration/p' "$map" | grep -o 'lib[a-z0-9]*_delay\.a([^)]*)' | sort -u || true)
if [ -n "$dropped" ]; then
    while read -r line; do echo "call stub dropped: $line"; done <<<"$dropped"
    rc=1
fi
[ "$rc" != 0 ] || echo "$(wc -l <<<"$delayed") delay-loaded imports in $(basename "$map"), all allowed, every call stub kept"
exit $rc
