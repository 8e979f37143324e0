#!/usr/bin/env bash
# Benchmarks of the main window under Wine and a private Xvfb: usage main-window.sh <build folder>
#   Start-up with 2 000 pending deletes against start-up with none (goal: under twice as long), and Apply over
#   those deletes against cmd's del of the same files (goal: within 1.5 times). BENCH_RUNS (default 5) runs
#   of each, alternating, median reported. Shares run.sh's prefix, and its server when that runs; stops only
#   a server it started itself.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=${1:-build}
. "$root/tools/wine-env.sh"
export WINEPREFIX="$build/bench-wineprefix"
runs=${BENCH_RUNS:-5}
rows=2000
exe="$build/trivalen.exe"
driver="$build/bench/window-driver.exe"
work="$WINEPREFIX/drive_c/bench-window"
win_work='C:\bench-window'
# A copy of the program, so that the log that Apply writes beside it stays inside the bench's folder.
win_exe="$win_work\\bin\\trivalen.exe"
failures=0

[ -f "$exe" ] || { echo "missing $exe: run make build" >&2; exit 1; }
mkdir -p "$build/bench"
if [ ! "$driver" -nt "$here/window-driver.cpp" ]; then
    i686-w64-mingw32-g++-posix -O2 -Wall -static -s -o "$driver" "$here/window-driver.cpp"
fi

"$root/tools/prefix.sh" "$WINEPREFIX"
xvfb_pid=
own_server=
cleanup() {
    wine "$driver" pending-clear >/dev/null 2>&1 </dev/null || true
    wine "$driver" unmanaged trivalen.exe off >/dev/null 2>&1 </dev/null || true
    [ -z "$own_server" ] || stop_wineserver
    [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
start_xvfb
# 2: a server runs already, run.sh's.
wineserver -p >/dev/null 2>&1 </dev/null && own_server=1 || true

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs the driver; sets ms (empty when the run failed) and rc.
drive() {
    local out
    rc=0
    out=$(timeout 1200 wine "$driver" "$@" 2>"$work/driver.err" </dev/null) || rc=$?
    ms=$(printf '%s\n' "$out" | tr -d '\r' | tail -n 1)
    if [ "$rc" != 0 ] || ! [[ "$ms" =~ ^[0-9]+$ ]]; then
        fail "window-driver $*: exit code $rc; $(tr -d '\r' <"$work/driver.err" | tail -n 3 | tr '\n' ' ')"
        ms=
    fi
}

median() {
    [ $# -gt 0 ] || { echo n/a; return; }
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

ratio() {
    [[ "$1" =~ ^[0-9]+$ && "$2" =~ ^[1-9][0-9]*$ ]] || { echo n/a; return; }
    awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'
}

# verdict <ratio> <goal> <lt|le>
verdict() {
    [ "$1" != n/a ] || { echo "not measured"; return; }
    awk -v r="$1" -v g="$2" -v op="$3" 'BEGIN { print ((op == "lt") ? r < g : r <= g) ? "goal met" : "goal missed" }'
}

make_files() {
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    seq -f "$work/$1/f%04g.txt" 0 $((rows - 1)) | xargs touch
}

check_gone() {
    local left
    left=$(find "$work/apply" -type f | wc -l)
    [ "$left" = 0 ] || fail "$1 left $left of $rows files"
}

rm -rf "$work"
mkdir -p "$work/bin"
cp "$exe" "$work/bin/trivalen.exe"
wine "$driver" unmanaged trivalen.exe on </dev/null || fail "could not take the windows from the window manager"
wine "$driver" pending-clear </dev/null || fail "could not clear the pending list"
# The first window of a server pays for loading the display driver and the fonts.
drive startup "$win_exe" 0

# --- start-up ------------------------------------------------------------------------------------
echo "main window: start-up, $runs runs of each kind"
make_files rows
st_empty=() st_rows=()
for n in $(seq "$runs"); do
    wine "$driver" pending-clear </dev/null || fail "could not clear the pending list"
    drive startup "$win_exe" 0
    [ -z "$ms" ] || st_empty+=("$ms")
    wine "$driver" pending-deletes "$win_work\\rows" "$rows" </dev/null || fail "could not write the pending list"
    drive startup "$win_exe" "$rows"
    [ -z "$ms" ] || st_rows+=("$ms")
done
wine "$driver" pending-clear </dev/null || true

# --- Apply ---------------------------------------------------------------------------------------
echo "main window: Apply, $runs runs of each kind"
tv_apply=() del_apply=() del_none=()
mkdir -p "$work/none"
for n in $(seq "$runs"); do
    make_files apply
    wine "$driver" pending-deletes "$win_work\\apply" "$rows" </dev/null || fail "could not write the pending list"
    drive apply "$win_exe" "$rows"
    [ -z "$ms" ] || tv_apply+=("$ms")
    check_gone trivalen
    wine "$driver" pending-clear </dev/null || true
    make_files apply
    drive run cmd /c del /q "$win_work\\apply\\*"
    [ -z "$ms" ] || del_apply+=("$ms")
    check_gone del
    drive run cmd /c del /q "$win_work\\none\\*"
    [ -z "$ms" ] || del_none+=("$ms")
done

m_empty=$(median "${st_empty[@]}")
m_rows=$(median "${st_rows[@]}")
m_apply=$(median "${tv_apply[@]}")
m_del=$(median "${del_apply[@]}")
m_none=$(median "${del_none[@]}")
r_start=$(ratio "$m_rows" "$m_empty")
r_apply=$(ratio "$m_apply" "$m_del")
echo "start-up      nothing pending ${m_empty} ms  [${st_empty[*]}]  (process start to settled dialog)"
echo "start-up      $rows rows ${m_rows} ms  [${st_rows[*]}]  (process start to rows and question 14)"
echo "Apply         trivalen ${m_apply} ms  [${tv_apply[*]}]  (Apply command to summary)"
echo "Apply         del /q ${m_del} ms  [${del_apply[*]}]  (process start to end; in an empty folder ${m_none} ms)"
echo "summary: start-up with $rows rows/without = $r_start (goal under 2: $(verdict "$r_start" 2 lt));" \
    "Apply/del of $rows files = $r_apply (goal at most 1.5: $(verdict "$r_apply" 1.5 le))"
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
