#!/usr/bin/env bash
# Benchmarks of the window-less runs under Wine: usage run.sh <build folder>
#   BENCH_RUNS (default 5) runs per measurement, median reported.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
root=$(dirname "$here")
build=${1:-build}
. "$root/tools/wine-env.sh"
# A prefix of its own: the pending list it fills and the server it stops must not meet a test run's.
export WINEPREFIX="$build/bench-wineprefix"
runs=${BENCH_RUNS:-5}
exe="$build/trivalen.exe"
helper="$build/bench/bench-helper.exe"
bench="$WINEPREFIX/drive_c/bench"
failures=0

[ -f "$exe" ] || { echo "missing $exe: run make build" >&2; exit 1; }
mkdir -p "$build/bench"
if [ ! "$helper" -nt "$here/bench-helper.cpp" ]; then
    i686-w64-mingw32-g++-posix -O2 -Wall -static -s -o "$helper" "$here/bench-helper.cpp"
fi

"$root/tools/prefix.sh" "$WINEPREFIX"
cleanup() {
    stop_wineserver
    rm -rf "$bench"
}
trap cleanup EXIT
start_wineserver
# The first processes of a new server pay for wineboot and for loading the DLLs from disk.
wine cmd /c exit >/dev/null 2>&1 </dev/null || true
wine "$exe" /processlist >/dev/null 2>&1 </dev/null || true

fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# Runs a Windows command under Wine; sets ms and rc.
timed() {
    local t0 t1
    t0=$(date +%s%N)
    rc=0
    wine "$@" >/dev/null 2>&1 </dev/null || rc=$?
    t1=$(date +%s%N)
    ms=$(((t1 - t0) / 1000000))
}

median() {
    printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : int((v[NR / 2] + v[NR / 2 + 1]) / 2) }'
}

# 20 top folders of 100 files and 9 subfolders of 100 files each: 200 folders, 20 000 files.
files=20000
make_tree() {
    rm -rf "$bench/tree"
    local t s
    for t in $(seq -w 0 19); do
        mkdir -p "$bench/tree/d$t"
        touch "$bench/tree/d$t"/f{000..099}.txt
        for s in 1 2 3 4 5 6 7 8 9; do
            mkdir "$bench/tree/d$t/s$s"
            touch "$bench/tree/d$t/s$s"/f{000..099}.txt
        done
    done
    local marks=() i
    for i in 01 05 09 13 17; do
        marks+=(r "C:\\bench\\tree\\d$i\\f007.txt" h "C:\\bench\\tree\\d$i\\s3\\f042.txt"
            rh "C:\\bench\\tree\\d$i\\s8\\f099.txt" r "C:\\bench\\tree\\d$i\\s5\\f000.txt")
    done
    wine "$helper" attrib "${marks[@]}" </dev/null || fail "could not mark the tree's files"
}

check_gone() {
    if [ -e "$1" ]; then
        fail "$2 left $(find "$1" | wc -l) items in $1"
        rm -rf "$1"
    fi
}

# --- folder delete -------------------------------------------------------------------------------
tv_empty=() rd_empty=() tv_tree=() rd_tree=()
for n in $(seq "$runs"); do
    mkdir -p "$bench/empty"
    timed "$exe" 'C:\bench\empty'
    [ "$rc" = 5 ] || fail "trivalen on an empty folder: exit code $rc"
    check_gone "$bench/empty" trivalen
    tv_empty+=("$ms")
    mkdir -p "$bench/empty"
    timed cmd /c rd /s /q 'C:\bench\empty'
    [ "$rc" = 0 ] || fail "rd on an empty folder: exit code $rc"
    check_gone "$bench/empty" rd
    rd_empty+=("$ms")
done
for n in $(seq "$runs"); do
    make_tree
    timed "$exe" 'C:\bench\tree'
    [ "$rc" = 5 ] || fail "trivalen on the tree: exit code $rc"
    check_gone "$bench/tree" trivalen
    tv_tree+=("$ms")
    make_tree
    timed cmd /c rd /s /q 'C:\bench\tree'
    [ "$rc" = 0 ] || fail "rd on the tree: exit code $rc"
    check_gone "$bench/tree" rd
    rd_tree+=("$ms")
done
m_tv_empty=$(median "${tv_empty[@]}")
m_rd_empty=$(median "${rd_empty[@]}")
m_tv_tree=$(median "${tv_tree[@]}")
m_rd_tree=$(median "${rd_tree[@]}")
echo "empty folder  trivalen ${m_tv_empty} ms  rd ${m_rd_empty} ms  (process start, median of $runs)"
echo "tree delete   trivalen ${m_tv_tree} ms  [${tv_tree[*]}]"
echo "tree delete   rd /s /q ${m_rd_tree} ms  [${rd_tree[*]}]"

# --- pending list --------------------------------------------------------------------------------
# 5 000 pairs in 25 folders: each folder's 100 deletes of existing files alternate with 100 moves of
# others into its subfolder "out". Folders stay small because Wine looks a missing name up by reading
# the whole folder, which would make one big target folder measure Wine rather than the program.
pairs=5000
make_pending() {
    rm -rf "$bench/pend"
    local g
    for g in $(seq -w 0 24); do
        mkdir -p "$bench/pend/$g/out"
        touch "$bench/pend/$g"/d{000..099}.txt "$bench/pend/$g"/m{000..099}.txt
    done
    seq -w 0 24 | awk '{
        for (i = 0; i < 100; i++) {
            printf "\\??\\C:\\bench\\pend\\%s\\d%03d.txt\n\n", $1, i
            printf "\\??\\C:\\bench\\pend\\%s\\m%03d.txt\n!\\??\\C:\\bench\\pend\\%s\\out\\m%03d.txt\n", $1, i, $1, i
        }
    }' >"$bench/pending.txt"
    wine "$helper" pending-set 'C:\bench\pending.txt' </dev/null || fail "could not write the pending list"
}

pl_empty=() pl_full=()
for n in $(seq "$runs"); do
    timed "$exe" /processlist
    [ "$rc" = 0 ] || fail "/processlist with nothing pending: exit code $rc"
    pl_empty+=("$ms")
    make_pending
    timed "$exe" /processlist
    [ "$rc" = 5 ] || fail "/processlist: exit code $rc"
    left=$(find "$bench/pend" -path '*/out' -prune -o -type f -print | wc -l)
    moved=$(find "$bench/pend" -path '*/out/*' -type f | wc -l)
    [ "$left" = 0 ] && [ "$moved" = $((pairs / 2)) ] || fail "/processlist left $left sources, moved $moved of $((pairs / 2))"
    counts=$(wine "$helper" pending-count </dev/null | tr -d '\r')
    [ "$counts" = "-1 $((2 * pairs))" ] || fail "/processlist: strings in value and backup: $counts"
    pl_full+=("$ms")
done
m_pl_empty=$(median "${pl_empty[@]}")
m_pl_full=$(median "${pl_full[@]}")
echo "/processlist  nothing pending ${m_pl_empty} ms  [${pl_empty[*]}]"
echo "/processlist  $pairs pairs ${m_pl_full} ms  [${pl_full[*]}]"

per_item() { awk -v a="$1" -v b="$2" -v n="$3" 'BEGIN { printf "%.0f", (a - b) * 1000 / n }'; }
echo "summary: tree delete trivalen/rd = $(awk -v a="$m_tv_tree" -v b="$m_rd_tree" 'BEGIN { printf "%.2f", a / b }');" \
    "per file past start-up: trivalen $(per_item "$m_tv_tree" "$m_tv_empty" $files) us," \
    "rd $(per_item "$m_rd_tree" "$m_rd_empty" $files) us;" \
    "/processlist per pair $(per_item "$m_pl_full" 0 $pairs) us, past start-up $(per_item "$m_pl_full" "$m_pl_empty" $pairs) us"

# --- process listing -----------------------------------------------------------------------------
# Its own script, prefix, server and Xvfb; it prints its own summary line.
"$here/processes.sh" "$build" || fail "the process listing benchmark"

# --- main window ---------------------------------------------------------------------------------
# Its own script and Xvfb, in this prefix and on this server; it prints its own summary line.
"$here/main-window.sh" "$build" || fail "the main window benchmark"
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
