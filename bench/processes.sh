#!/usr/bin/env bash
# Benchmark of the process dialog's listing under Wine: usage processes.sh <build folder> [<exe>]
#   FindProcesses, and its floor, built with the width of the executable (default trivalen.exe), on a real process
#   list while BENCH_HELPERS (default 100) helper processes of that width have a DLL loaded and a file open: once
#   for the DLL (rows of loaded modules), once for the file (rows of open handles). Each against the bare walk of
#   the same system calls (every module path of every process, the process list, every file handle of the other
#   processes named); BENCH_RUNS (default 5) runs of each, alternating, each the fastest of 3
#   passes after a first one, median reported. Goal: each listing within 1.10 times the walk.
#   A prefix, server and Xvfb of its own: the list is a real window, and a server whose desktop was started
#   without a display (as run.sh's window-less runs start it) makes no window at all.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
. "$here/common.sh"
bench_prefix bench-proc-wineprefix
helpers=${BENCH_HELPERS:-100}
exe=$(realpath "${2:-$build/trivalen.exe}")
name=$(basename "$exe")
find_exe="$(bench_bin_of "$exe")/bench_find_processes.exe"
walk_exe="$(bench_bin_of "$exe")/bench_floor_processes.exe"
is_pe64 "$exe" && tests_bin="$build/tests/bin64" || tests_bin="$build/tests/bin"
loader="$tests_bin/proc_nowindow.exe"
dll="$tests_bin/proc_module.dll"
work="$WINEPREFIX/drive_c/bench-procs"
win_work='C:\bench-procs'
win_dll="$win_work\\bench module.dll"
win_file="$win_work\\bench data.txt"

for f in "$find_exe" "$walk_exe" "$loader" "$dll"; do
    [ -f "$f" ] || { echo "missing $f: run make build" >&2; exit 1; }
done

spawner=
bench_cleanup() {
    if [ -n "$spawner" ]; then
        touch "$work/stop"
        wait "$spawner" 2>/dev/null || true
    fi
}
bench_start display

rm -rf "$work"
mkdir -p "$work"
cp "$dll" "$work/bench module.dll"
cp "$loader" "$work/bench_loader.exe"
echo data >"$work/bench data.txt"

# The spawner keeps the helpers' handles and ends them when the stop file appears.
bench_wine "$find_exe" spawn "$helpers" "$win_work\\bench_loader.exe" "$win_dll" "$win_work" "$win_file" \
    >/dev/null 2>"$work/spawn.err" </dev/null &
spawner=$!
for i in $(seq 3000); do
    [ -f "$work/ready" ] && break
    kill -0 "$spawner" 2>/dev/null || break
    sleep 0.1
done
[ -f "$work/ready" ] || { echo "FAIL: the $helpers helpers did not get ready: $(cat "$work/spawn.err")"; exit 1; }

loaded_us=() open_us=() walk_us=()
# find_rows <path> <list>: one FindProcesses run; appends its time to the named list, which must have one row per helper.
find_rows() {
    local -n times=$2
    bench_wine "$find_exe" find "$1" >"$work/find.txt" 2>&1 </dev/null || { echo "FAIL: find: $(cat "$work/find.txt")"; exit 1; }
    read -r rows us < <(tr -d '\r' <"$work/find.txt")
    [ "$rows" = "$helpers" ] || { echo "FAIL: FindProcesses listed $rows rows of $1 for $helpers helpers"; exit 1; }
    times+=("$us")
}
for n in $(seq "$runs"); do
    find_rows "$win_dll" loaded_us
    find_rows "$win_file" open_us
    bench_wine "$walk_exe" >"$work/walk.txt" 2>&1 </dev/null || { echo "FAIL: walk: $(cat "$work/walk.txt")"; exit 1; }
    read -r processes paths named us < <(tr -d '\r' <"$work/walk.txt")
    # Every helper's modules, the DLL among them, and its file handles must have been read.
    [ "$processes" -ge "$helpers" ] && [ "$paths" -ge $((2 * helpers)) ] && [ "$named" -ge "$helpers" ] ||
        { echo "FAIL: the walk read $processes processes, $paths paths and $named handles with $helpers helpers"; exit 1; }
    walk_us+=("$us")
done
m_loaded=$(median "${loaded_us[@]}")
m_open=$(median "${open_us[@]}")
m_walk=$(median "${walk_us[@]}")
ms() { printf '%s' "$*" | awk '{ for (i = 1; i <= NF; i++) printf "%s%.0f", (i > 1 ? " " : ""), $i / 1000 }'; }
echo "processes     $name's width: loaded DLL $(ms "$m_loaded") ms $(spread $(ms "${loaded_us[*]}"))  ($helpers rows)"
echo "processes     $name's width: open file  $(ms "$m_open") ms $(spread $(ms "${open_us[*]}"))  ($helpers rows)"
echo "processes     $name's width: floor walk $(ms "$m_walk") ms $(spread $(ms "${walk_us[*]}"))  ($processes processes, $paths module paths, $named handles)"
echo "checks: each listing had one row for each of the $helpers helpers, and the floor read the modules of at least" \
    "$helpers processes, $((2 * helpers)) module paths and $helpers handles, in every one of $runs runs"
for kind in loaded open; do
    m=m_$kind
    r=$(ratio "${!m}" "$m_walk")
    echo "summary: FindProcesses ($kind) of $name's width/floor walk = $r with $helpers helpers (goal at most 1.10: $(verdict "$r" 1.10 le))"
done
