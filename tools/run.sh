#!/usr/bin/env bash
# Runs trivalen.exe under Wine: usage run.sh <build folder> [arguments...]
# Without arguments it shows the main window on $DISPLAY; with arguments it runs window-less
# and prints the exit code. Arguments that are Linux paths are turned into Windows paths.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=$(realpath -m "${1:-build}")
shift || true
. "$here/wine-env.sh"
use_prefix "$build/wineprefix"
use_caller_locale

if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    cat <<'MSG'
There is no display, so the main window cannot be shown. Either start a virtual one:
    Xvfb :99 -screen 0 1024x768x24 & export DISPLAY=:99; make run
or run window-less with paths and switches, for example:
    make run ARGS="C:\\some\\file.txt"          deletes that file (exit code 5)
    make run ARGS="/tmp/old.dll /tmp/new.dll"   Linux paths are converted to Windows paths
    make run ARGS="/processlist"                runs the operations pending in the prefix
MSG
    exit 0
fi

args=()
for a in "$@"; do
    case "$a" in
        /*/*) args+=("$(winepath -w "$a" 2>/dev/null)") ;;
        *) args+=("$a") ;;
    esac
done

set +e
wine "$build/trivalen.exe" "${args[@]}"
code=$?
set -e
[ $code -eq 255 ] && code=-1
echo "trivalen.exe exit code: $code"
