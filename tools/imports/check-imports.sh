#!/usr/bin/env bash
# Fails when an executable imports a function that no allow-list names.
# Usage: check-imports.sh <objdump> <executable> <allow-list>...
set -euo pipefail
objdump=$1
exe=$2
shift 2

allowed=$(sed -e 's/#.*//' -e '/^[[:space:]]*$/d' "$@" | awk '{print toupper($1), $2}' | sort -u)
imports=$("$objdump" -p "$exe" | awk '
    /DLL Name:/ { dll = toupper($3) }
    /^\t[0-9a-f]+\t/ && dll != "" { print dll, $NF }
    /^$/ { }' | sort -u)
if [ -z "$imports" ]; then
    echo "no imports read from $exe"
    exit 1
fi

bad=$(comm -23 <(echo "$imports") <(echo "$allowed"))
if [ -n "$bad" ]; then
    while read -r line; do echo "not allowed: $line"; done <<<"$bad"
    exit 1
fi
echo "$(wc -l <<<"$imports") imports of $(basename "$exe"), all allowed"
