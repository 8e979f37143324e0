#!/usr/bin/env bash
# Benchmarks of the main window under Wine and a private Xvfb: usage main-window.sh <build folder> [<exe>]
#   Start-up with 10 000 pending pairs against start-up with none (goal: at most twice as long); the folder-delete
#   add command over a folder of 20 000 files against inserting as many rows into a list view of the same styles
#   with redrawing off (goal: at most 1.5 times; the command runs in bench_add_folder, built from the product's own
#   libraries with the executable's bitness, as is the floor); Apply over 2 000 pending deletes against
#   cmd's del of the same files (goal: at most 1.5 times). BENCH_RUNS (default 5) runs of each, alternating,
#   median reported. Uses run.sh's prefix with a server of its own, started with the display.
set -euo pipefail
here=$(dirname "$(realpath "$0")")
build=${1:-build}
. "$here/common.sh"
bench_prefix bench-wineprefix
rows=${BENCH_STARTUP_ROWS:-10000}
apply_rows=2000
add_files=20000
exe=$(realpath "${2:-$build/trivalen.exe}")
name=$(basename "$exe")
driver="$build/bench/window-driver.exe"
helper="$build/bench/bench-helper.exe"
# The 64-bit build's programs, beside its own tree.
[ "$name" = trivalen64.exe ] && bits_bench="$build/x64/bench" || bits_bench="$build/bench"
adder="$bits_bench/bench_add_folder.exe"
floor="$bits_bench/floor_list_insert.exe"
work="$WINEPREFIX/drive_c/bench-window"
win_work='C:\bench-window'
# A copy of the program, so that the log that Apply writes beside it stays inside the bench's folder.
win_exe="$win_work\\bin\\$name"

for f in "$exe" "$driver" "$adder" "$floor" "$helper"; do
    [ -f "$f" ] || { echo "missing $f: run make build" >&2; exit 1; }
done

bench_cleanup() {
    wine "$driver" pending-clear >/dev/null 2>&1 </dev/null || true
    wine "$driver" unmanaged "$name" off >/dev/null 2>&1 </dev/null || true
    wine "$driver" unmanaged bench_add_folder.exe off >/dev/null 2>&1 </dev/null || true
}
bench_start display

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




make_files() {
    rm -rf "${work:?}/$1"
    mkdir -p "$work/$1"
    seq -f "$work/$1/f%05g.txt" 0 $(($2 - 1)) | xargs touch
}

check_gone() {
    local left
    left=$(find "$work/apply" -type f | wc -l)
    [ "$left" = 0 ] || fail "$1 left $left of $apply_rows files"
}

rm -rf "$work"
mkdir -p "$work/bin"
cp "$exe" "$work/bin/$name"
wine "$driver" unmanaged "$name" on </dev/null || fail "could not take the windows from the window manager"
wine "$driver" unmanaged bench_add_folder.exe on </dev/null || fail "could not take the windows from the window manager"
wine "$driver" pending-clear </dev/null || fail "could not clear the pending list"
# The first window of a server pays for loading the display driver and the fonts.
drive startup "$win_exe" 0

# --- start-up ------------------------------------------------------------------------------------
echo "main window: start-up, $runs runs of each kind"
make_files rows "$rows"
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
# Where the start-up's time goes: the existence check of each pending source, and inserting the rows.
query_us=() insert_us=()
for n in $(seq "$runs"); do
    out=$(wine "$helper" query-time "$win_work\\rows" "$rows" 2>/dev/null </dev/null | tr -d '\r') || true
    [[ "$out" =~ ^[0-9]+$ ]] && query_us+=($((out / 1000)))
    out=$(wine "$floor" "$rows" 2>/dev/null </dev/null | tr -d '\r') || true
    read -r got us <<<"$out" || true
    [ "${got:-}" = "$rows" ] && insert_us+=($((us / 1000)))
done

# --- Apply ---------------------------------------------------------------------------------------
echo "main window: Apply, $runs runs of each kind"
tv_apply=() del_apply=() del_none=()
mkdir -p "$work/none"
for n in $(seq "$runs"); do
    make_files apply "$apply_rows"
    wine "$driver" pending-deletes "$win_work\\apply" "$apply_rows" </dev/null || fail "could not write the pending list"
    drive apply "$win_exe" "$apply_rows"
    [ -z "$ms" ] || tv_apply+=("$ms")
    check_gone trivalen
    wine "$driver" pending-clear </dev/null || true
    make_files apply "$apply_rows"
    drive run cmd /c del /q "$win_work\\apply\\*"
    [ -z "$ms" ] || del_apply+=("$ms")
    check_gone del
    drive run cmd /c del /q "$win_work\\none\\*"
    [ -z "$ms" ] || del_none+=("$ms")
done

# --- folder-delete add ----------------------------------------------------------------------------
# The command's rows: the folder's files and the folder itself.
add_us=() floor_us=() expand_us=() walk_us=()
echo "main window: folder-delete add, $runs runs of each kind"
make_files add "$add_files"
for n in $(seq "$runs"); do
    for who in $([ $((n % 2)) = 1 ] && echo "tv floor" || echo "floor tv"); do
        if [ "$who" = tv ]; then
            out=$(timeout 1200 wine "$adder" "$win_work\\add" $((add_files + 1)) 2>"$work/add.err" </dev/null) || true
        else
            out=$(timeout 1200 wine "$floor" $((add_files + 1)) 2>"$work/add.err" </dev/null) || true
        fi
        read -r got us expand <<<"$(printf '%s' "$out" | tr -d '\r')" || true
        if [ "${got:-}" = $((add_files + 1)) ] && [[ "${us:-}" =~ ^[0-9]+$ ]]; then
            if [ "$who" = tv ]; then
                add_us+=($((us / 1000)))
                expand_us+=($((expand / 1000)))
            else
                floor_us+=($((us / 1000)))
            fi
        else
            fail "folder-delete add ($who): \"$out\" $(tr -d '\r' <"$work/add.err" | tail -n 2 | tr '\n' ' ')"
        fi
    done
    # The walk that the command cannot do without and the floor does not make: one FindFirstFileA listing.
    out=$(wine "$helper" walk-time "$win_work\\add" 2>/dev/null </dev/null | tr -d '\r') || true
    [[ "$out" =~ ^[0-9]+$ ]] && walk_us+=($((out / 1000)))
done

m_empty=$(median "${st_empty[@]}")
m_rows=$(median "${st_rows[@]}")
m_apply=$(median "${tv_apply[@]}")
m_del=$(median "${del_apply[@]}")
m_none=$(median "${del_none[@]}")
r_start=$(ratio "$m_rows" "$m_empty")
r_apply=$(ratio "$m_apply" "$m_del")
echo "start-up       nothing pending: $name $m_empty ms $(spread "${st_empty[@]}") (process start to settled dialog)"
echo "start-up       $rows pending: $name $m_rows ms $(spread "${st_rows[@]}") (process start to rows and question 14)"
echo "start-up       parts: the sources' existence checks $(median "${query_us[@]}") ms $(spread "${query_us[@]}")," \
    "$rows rows inserted with redrawing off $(median "${insert_us[@]}") ms $(spread "${insert_us[@]}")"
echo "summary: start-up with $rows pending pairs: $name/with none = $r_start (goal at most 2: $(verdict "$r_start" 2 le))"
if [ ${#add_us[@]} -gt 0 ]; then
    m_add=$(median "${add_us[@]}")
    m_floor=$(median "${floor_us[@]}")
    r_add=$(ratio "$m_add" "$m_floor")
    echo "folder add     $add_files files: $name $m_add ms $(spread "${add_us[@]}") (command to the last row drawn)," \
        "floor $m_floor ms $(spread "${floor_us[@]}"); the expansion alone (walk and entries, timed apart)" \
        "$(median "${expand_us[@]}") ms $(spread "${expand_us[@]}"), a bare listing of the folder" \
        "$(median "${walk_us[@]}") ms $(spread "${walk_us[@]}")"
    echo "summary: folder-delete add of $add_files files: $name/floor = $r_add (goal at most 1.5: $(verdict "$r_add" 1.5 le))"
fi
echo "Apply          $apply_rows pending deletes: $name $m_apply ms $(spread "${tv_apply[@]}") (Apply command to summary)," \
    "del /q $m_del ms $(spread "${del_apply[@]}") (process start to end; in an empty folder $m_none ms)"
echo "summary: Apply over $apply_rows deletes: $name/del = $r_apply (goal at most 1.5: $(verdict "$r_apply" 1.5 le))"
[ "$failures" = 0 ] || { echo "$failures failures"; exit 1; }
