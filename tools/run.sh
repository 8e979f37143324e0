#!/usr/bin/env bash
# Runs trivalen.exe under Wine: usage run.sh <build folder> [arguments...]
# Without arguments it shows the main window on $DISPLAY; with arguments it runs window-less, shows the line the
# program writes to its standard error, and prints the exit code. With no arguments after the build folder, the
# environment's ARGS (make run ARGS=...) is read as a Windows command line: blanks separate, double quotes group,
# backslashes stay. Linux paths (two slashes or more) become Windows paths, and C:/dir/f.txt becomes C:\dir\f.txt.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath -m "${1:-build}")
shift || true
. "$here/wine-env.sh"
use_prefix "$build/wineprefix"
use_caller_locale

# Sets words to the words of $1 as Windows splits a command line.
split_windows_line() {
    local line=$1 word= quoted=0 have=0 c i
    words=()
    for ((i = 0; i < ${#line}; i++)); do
        c=${line:i:1}
        if [ "$c" = '"' ]; then
            quoted=$((1 - quoted))
            have=1
        elif [ $quoted -eq 0 ] && [[ $c == [[:blank:]] ]]; then
            [ $have -eq 0 ] || words+=("$word")
            word=
            have=0
        else
            word+=$c
            have=1
        fi
    done
    [ $have -eq 0 ] || words+=("$word")
}

if [ $# -eq 0 ] && [ -n "${ARGS:-}" ]; then
    split_windows_line "$ARGS"
    set -- "${words[@]}"
fi

if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    cat <<'MSG'
There is no display, so the main window cannot be shown. Either start a virtual one:
    Xvfb :99 -screen 0 1024x768x24 & export DISPLAY=:99; make run
or run window-less with paths and switches, for example:
    make run ARGS='C:\some\file.txt'            deletes that file (exit code 5)
    make run ARGS="/tmp/old.dll /tmp/new.dll"   Linux paths are converted to Windows paths
    make run ARGS="/processlist"                runs the operations pending in the prefix
    make run ARGS="/?"                          shows the command line's help
MSG
    exit 0
fi

args=()
for a in "$@"; do
    case "$a" in
        /*/*) args+=("$(winepath -w "$a" 2>/dev/null)") ;;
        [A-Za-z]:/*) args+=("${a//\//\\}") ;;
        *) args+=("$a") ;;
    esac
done

if [ ${#args[@]} -eq 0 ]; then
    set +e
    wine "$build/trivalen.exe"
    code=$?
    set -e
else
    # What the program writes is in the ANSI code page: GBK under the Chinese locale.
    out=$(mktemp)
    err=$(mktemp)
    set +e
    wine "$build/trivalen.exe" "${args[@]}" >"$out" 2>"$err"
    code=$?
    set -e
    codepage=CP1252
    chinese_locale && codepage=GBK
    iconv -c -f "$codepage" -t UTF-8 "$out"
    iconv -c -f "$codepage" -t UTF-8 "$err" >&2
    rm -f "$out" "$err"
fi
[ $code -eq 255 ] && code=-1
echo "trivalen.exe exit code: $code"
